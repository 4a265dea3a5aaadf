#include "zenvara_core/service/service_status.hpp"

#include "zenvara_core/json/writer.hpp"

namespace zenvara_core::service {
namespace {

void write_source(json::Writer& out, const SourceStatus& source) {
  out.begin_object();
  out.key("configured").boolean(source.configured);
  out.key("last_success").optional_instant(source.last_success);
  out.key("last_error").optional_instant(source.last_error);
  out.key("error").optional_string(source.error);
  out.key("next_attempt").optional_instant(source.next_attempt);
  out.key("period_seconds").integer(source.period.count());
  out.end_object();
}

}  // namespace

std::string to_json(const ServiceStatus& status, time::Instant as_of) {
  json::Writer out;
  write_json(out, status, as_of);
  return out.take();
}

void write_json(json::Writer& out, const ServiceStatus& status, time::Instant as_of) {
  out.begin_object();
  out.key("as_of").instant(as_of);
  out.key("horizons");
  write_source(out, status.horizons);
  out.key("dsn");
  write_source(out, status.dsn);
  out.key("catalogue");
  write_source(out, status.catalogue);
  out.end_object();
}

std::string to_json(const TrajectoriesStored& stored) {
  json::Writer out;
  write_json(out, stored);
  return out.take();
}

void write_json(json::Writer& out, const TrajectoriesStored& stored) {
  out.begin_object();
  out.key("keys").array(stored.keys, [](json::Writer& writer, const std::string& key) { writer.string(key); });
  out.key("stored_at").instant(stored.stored_at);
  out.end_object();
}

}  // namespace zenvara_core::service
