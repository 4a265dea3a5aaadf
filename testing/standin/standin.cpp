/*
 * Answers requests on a local HTTP server and records what was asked. Each request passes through
 * handle, which logs it, wakes waiting threads, runs the callback, checks the offline switch and
 * then picks an answer by path. Knobs and answer builders share state under one mutex that is not
 * recursive, so a method holding it must not call another that takes it. The catalogue is read
 * once at start for approaches, tracked spacecraft and trajectories, and the server is created
 * last, since requests may come in as soon as it listens.
 */
#include "standin/standin.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "standin/horizons_answer.hpp"
#include "standin/query.hpp"
#include "test_server/server.hpp"
#include "zenvara_core/missions_config/bundled_missions.hpp"
#include "zenvara_core/models/mission_json.hpp"
#include "zenvara_core/text/decimal.hpp"

namespace standin {
namespace {

using zenvara_core::time::Instant;

// Paths must match exactly; one with a trailing slash, for instance, counts as other and a GET for
// it ends in 404.
Service service_of(std::string_view path) {
  if (path == kHorizonsPath) return Service::horizons;
  if (path == kDsnPath) return Service::dsn;
  if (path == kMissionsPath) return Service::missions;
  if (path == kOfflinePath || path == kCoursePath) return Service::control;
  return Service::other;
}

test_server::Response from_answer(Answer answer) {
  test_server::Response response;
  response.status = answer.status;
  response.headers.emplace_back("Content-Type", std::move(answer.content_type));
  response.body = std::move(answer.body);
  return response;
}

test_server::Response html_page(int status, std::string body) {
  test_server::Response response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
  response.body = std::move(body);
  return response;
}

test_server::Response service_unavailable_page() {
  return html_page(503,
                   "<!DOCTYPE html>\n<html><head><title>503 Service Unavailable</title></head>\n"
                   "<body><h1>Service Unavailable</h1><p>The server is temporarily unable to service your request.</p>"
                   "</body></html>\n");
}

test_server::Response no_answer() {
  test_server::Response response;
  response.close_without_answer = true;
  return response;
}

// Promises 4096 bytes and closes without sending them, so the client gets headers but never the
// body they declare. no_answer, in contrast, closes before any status line.
test_server::Response dropped_connection() {
  test_server::Response response;
  response.headers.emplace_back("Content-Type", "application/json");
  response.declared_length = 4096;
  response.close_after_headers = true;
  return response;
}

// The body a request asks for, read the way the Horizons request reader does.
std::optional<std::int32_t> command_of(std::string_view query) {
  auto command = query_param(decode_query(query), "COMMAND");
  if (!command) return std::nullopt;
  std::string_view text = *command;
  // The length check keeps a lone quote from counting as both the opening and the closing one. A
  // quoted '-31' is read as -31; text whose end quotes differ is left as it stands.
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front()) {
    text = text.substr(1, text.size() - 2);
  }
  return zenvara_core::text::read_integer<std::int32_t>(text);
}

std::vector<TrackedSpacecraft> tracked_from(const std::vector<zenvara_core::models::Mission>& missions) {
  using zenvara_core::models::MissionStatus;
  std::vector<TrackedSpacecraft> out;
  std::set<std::string> seen;
  for (const auto& mission : missions) {
    if (mission.status == MissionStatus::completed || mission.status == MissionStatus::lost) continue;
    // insert reports false for a name already seen, so when several missions share a name, the
    // first in catalogue order supplies the NAIF id. Completed and lost missions are skipped
    // before this and so cannot claim a name.
    if (mission.dsn_target_name.empty() || !seen.insert(mission.dsn_target_name).second) continue;
    out.push_back({mission.dsn_target_name, mission.naif_id});
  }
  return out;
}

}  // namespace

std::optional<std::string> LoggedRequest::param(std::string_view key) const {
  return query_param(decode_query(query), key);
}

std::expected<std::unique_ptr<Standin>, std::string> Standin::start(Options options) {
  // Copied out first, so that nothing has to be read from options after it is moved into the
  // constructor.
  const std::uint16_t port = options.port;
  std::string json = options.catalogue_json ? *options.catalogue_json
                                            : std::string(zenvara_core::missions_config::bundled_missions_json());
  auto missions = zenvara_core::models::read_catalogue(json);
  if (!missions) return std::unexpected("catalogue: " + missions.error().text);
  // The constructor is private, so std::make_unique could not call it. The server is still null at
  // this point.
  std::unique_ptr<Standin> standin(new Standin(std::move(options), std::move(json), std::move(*missions)));
  try {
    // The handler keeps a raw pointer, which stays valid because returning the unique_ptr moves
    // only the pointer, not the object. If binding throws, the finished Standin is destroyed on
    // return.
    standin->server_ = std::make_unique<test_server::Server>(
        [raw = standin.get()](const test_server::Request& request) { return raw->handle(request); },
        port);
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("cannot listen on 127.0.0.1:{}: {}", port, e.what()));
  }
  return standin;
}

// Approaches, tracked list and ephemeris are all derived from the same missions, which are not
// kept afterwards. The standin:: qualifier is needed because the member function known_approaches
// hides the free one here.
Standin::Standin(Options options, std::string catalogue_json, std::vector<zenvara_core::models::Mission> missions)
    : on_request_(std::move(options.on_request)),
      approaches_(standin::known_approaches(missions)),
      tracked_(tracked_from(missions)),
      ephemeris_(missions),
      catalogue_json_(std::move(catalogue_json)) {}

// Defined here because the header only forward-declares test_server::Server, and destroying the
// unique_ptr needs the complete type.
Standin::~Standin() = default;

std::uint16_t Standin::port() const { return server_->port(); }
std::string Standin::horizons_url() const { return server_->url(kHorizonsPath); }
std::string Standin::dsn_url() const { return server_->url(kDsnPath); }
std::string Standin::missions_url() const { return server_->url(kMissionsPath); }

std::optional<KnownApproach> Standin::known_approach(std::string_view mission_id, std::string_view milestone) const {
  // The last one wins, as it does for the search's records under one key.
  std::optional<KnownApproach> found;
  for (const auto& approach : approaches_) {
    if (approach.mission_id == mission_id && approach.milestone == milestone) found = approach;
  }
  return found;
}

// Returns a copy made under the lock, so the caller can walk through it while the server thread
// goes on appending.
std::vector<LoggedRequest> Standin::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<LoggedRequest> Standin::requests_to(Service service) const {
  std::lock_guard lock(mutex_);
  std::vector<LoggedRequest> out;
  std::copy_if(log_.begin(), log_.end(), std::back_inserter(out), [&](const auto& r) { return r.service == service; });
  return out;
}

bool Standin::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is checked before any waiting, so requests that have already arrived count and
  // the call may return at once. Waiting releases the mutex, which lets the handler append.
  return arrived_.wait_for(lock, timeout, [&] { return log_.size() >= count; });
}

bool Standin::wait_for_requests_to(Service service, std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] {
    // Any request wakes this wait, whichever service it was for, so the matching entries are
    // counted afresh each time.
    return static_cast<std::size_t>(std::ranges::count(log_, service, &LoggedRequest::service)) >= count;
  });
}

void Standin::clear_requests() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

void Standin::fail_horizons_for(std::int32_t naif_id, HorizonsFailure how) {
  std::lock_guard lock(mutex_);
  // A second call for the same body replaces the earlier failure, which then lasts until
  // clear_horizons_failures.
  horizons_failures_[naif_id] = how;
}

void Standin::clear_horizons_failures() {
  std::lock_guard lock(mutex_);
  horizons_failures_.clear();
}

void Standin::fail_dsn(std::optional<DsnFailure> how) {
  std::lock_guard lock(mutex_);
  // An empty optional ends the failure and brings the normal document back.
  dsn_failure_ = how;
}

void Standin::fail_missions(bool failing) {
  std::lock_guard lock(mutex_);
  missions_failing_ = failing;
}

void Standin::set_delay(Service service, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delays_[service] = delay;
}

void Standin::set_ephemeris_span(std::int32_t naif_id, EphemerisSpan span) {
  std::lock_guard lock(mutex_);
  ephemeris_.set_span(naif_id, span);
}

void Standin::set_catalogue_json(std::string json) {
  std::lock_guard lock(mutex_);
  catalogue_json_ = std::move(json);
}

void Standin::set_course_offset(std::int32_t naif_id, double km) {
  std::lock_guard lock(mutex_);
  ephemeris_.set_offset(naif_id, Vec3{0.0, 0.0, km});
}

void Standin::go_offline(bool offline) {
  std::lock_guard lock(mutex_);
  offline_ = offline;
}

// Takes the mutex in short stretches and never across the calls to the callback or the answer
// builders, because those lock it themselves. An offline service request returns early, so it is
// logged but gets no delay.
test_server::Response Standin::handle(const test_server::Request& request) {
  LoggedRequest logged{
      .service = service_of(request.path),
      .path = request.path,
      .query = request.query,
      .received_at = zenvara_core::time::now(),
  };
  {
    std::lock_guard lock(mutex_);
    log_.push_back(logged);
  }
  arrived_.notify_all();
  // Runs without the mutex, so the callback may use the knobs or read the log. As it comes before
  // the offline check and the answer, a knob it turns already affects this request.
  if (on_request_) on_request_(logged);

  // Control requests are left out so that /standin/offline?on=0 can still end the offline state.
  const bool service = logged.service != Service::control && logged.service != Service::other;
  {
    std::lock_guard lock(mutex_);
    if (offline_ && service) return no_answer();
  }
  test_server::Response response;
  // Other methods are refused only here, so they are still logged, and the 405 is delayed like any
  // other answer.
  if (request.method != "GET") {
    response = test_server::Response::text("only GET is served\n", 405);
  } else {
    switch (logged.service) {
      case Service::horizons: response = answer_horizons_request(request.query); break;
      case Service::dsn: response = answer_dsn_request(); break;
      case Service::missions: response = answer_missions_request(); break;
      case Service::control: response = answer_control_request(request.path, request.query); break;
      case Service::other: response = test_server::Response::text("not found\n", 404); break;
    }
  }
  // The builders have released the mutex by now, so it can be taken again to look up the delay.
  std::lock_guard lock(mutex_);
  if (auto it = delays_.find(logged.service); it != delays_.end()) response.delay = it->second;
  return response;
}

test_server::Response Standin::answer_horizons_request(std::string_view query) {
  std::lock_guard lock(mutex_);
  // Injected failures are looked up by COMMAND alone, before the rest of the query is read, so
  // they apply even if other parameters are wrong. A missing or unreadable COMMAND goes straight
  // to the ordinary answer.
  if (auto body = command_of(query)) {
    if (auto it = horizons_failures_.find(*body); it != horizons_failures_.end()) {
      switch (it->second) {
        case HorizonsFailure::html_503: return service_unavailable_page();
        case HorizonsFailure::api_message:
          return from_answer({503, "application/json",
                              R"({"message":"Horizons is temporarily unavailable; try again later","signature":{"source":"Orbelin stand-in for the Horizons API","version":"1.2"}})"});
        case HorizonsFailure::drop_connection: return dropped_connection();
      }
    }
  }
  return from_answer(answer_horizons(query, ephemeris_, zenvara_core::time::now()));
}

test_server::Response Standin::answer_dsn_request() {
  std::lock_guard lock(mutex_);
  if (dsn_failure_) {
    switch (*dsn_failure_) {
      case DsnFailure::malformed_xml:
        // An error page that is not even well-formed: the feed reader must refuse it.
        return html_page(503, "<html><body><h1>503 Service Unavailable</h1></html>\n");
      case DsnFailure::drop_connection: return dropped_connection();
    }
  }
  // Built anew for each request, so the document carries the current time.
  return from_answer({200, "application/xml", dsn_document(tracked_, zenvara_core::time::now())});
}

// Must not hold the mutex, since go_offline and set_course_offset take it themselves and a second
// lock on the same thread would deadlock.
test_server::Response Standin::answer_control_request(std::string_view path, std::string_view query) {
  const auto params = decode_query(query);
  const auto bad = [](std::string_view why) { return test_server::Response::text(std::string(why) + "\n", 400); };
  if (path == kOfflinePath) {
    const auto on = query_param(params, "on");
    // An empty optional equals neither text, so a missing parameter is refused along with values
    // such as "true".
    if (on != "1" && on != "0") return bad("on must be 1 or 0");
    go_offline(on == "1");
  } else {
    const auto naif = query_param(params, "naif");
    const auto km = query_param(params, "km");
    const auto naif_id = naif ? zenvara_core::text::read_integer<std::int32_t>(*naif) : std::nullopt;
    const auto distance = km ? zenvara_core::text::read_decimal(*km) : std::nullopt;
    // Missing and unreadable values both end up empty and share one message. Both parameters are
    // checked before the knob is turned, so a 400 changes nothing.
    if (!naif_id) return bad("naif must be a NAIF id");
    if (!distance || !std::isfinite(*distance)) return bad("km must be a finite number");
    set_course_offset(*naif_id, *distance);
  }
  return test_server::Response::text("ok");
}

test_server::Response Standin::answer_missions_request() {
  std::lock_guard lock(mutex_);
  if (missions_failing_) return service_unavailable_page();
  // Sends the stored text as it is, without parsing it again, so a replacement given to
  // set_catalogue_json reaches the client unchanged even if it is not a valid catalogue.
  return from_answer({200, "application/json", catalogue_json_});
}

}  // namespace standin
