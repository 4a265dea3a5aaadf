#pragma once
// How fresh the host's data is: per outside source, when it last answered,
// when it last failed and why, and when it is tried next. The page shows it,
// so that what it draws is either true now or plainly marked as not.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "zenvara_core/time/instant.hpp"

namespace zenvara_core::json {
class Writer;
}

namespace zenvara_core::service {

struct SourceStatus {
  /// False only for a catalogue with no replacement source: the built-in
  /// catalogue is all there is, and it never fails.
  bool configured = true;
  std::optional<time::Instant> last_success;
  std::optional<time::Instant> last_error;
  /// The last failure's display text (credentials already shown as "***@").
  std::optional<std::string> error;
  std::optional<time::Instant> next_attempt;
  /// The source's usual period, so that a reader can tell what counts as old.
  std::chrono::seconds period{0};

  /// The last attempt failed: an error and no success since.
  bool failing() const { return last_error && (!last_success || *last_error > *last_success); }

  bool operator==(const SourceStatus&) const = default;
};

struct ServiceStatus {
  SourceStatus horizons;
  SourceStatus dsn;
  SourceStatus catalogue;

  bool operator==(const ServiceStatus&) const = default;
};

/// {"as_of": …, "horizons": {…}, "dsn": {…}, "catalogue": {…}}, each source
/// with "configured", "last_success", "last_error", "error", "next_attempt"
/// and "period_seconds"; `as_of` is the writer's clock, for readers whose
/// clock differs.
std::string to_json(const ServiceStatus& status, time::Instant as_of);
void write_json(json::Writer& out, const ServiceStatus& status, time::Instant as_of);

/// What one trajectory refresh stored: the keys fetched anew (series that
/// failed keep their earlier samples and are not listed).
struct TrajectoriesStored {
  std::vector<std::string> keys;
  time::Instant stored_at{};
};

/// {"keys": [...], "stored_at": …}
std::string to_json(const TrajectoriesStored& stored);
void write_json(json::Writer& out, const TrajectoriesStored& stored);

}  // namespace zenvara_core::service
