#pragma once
// A stand-in for the three outside services on 127.0.0.1: the Horizons API
// (vector tables from simple orbits, with known closest approaches and
// ephemeris limits at the catalogue's launches), the DSN Now feed (a
// document with the current time) and the remote catalogue endpoint. Used by
// integration tests in-process and, through `orbelin-standin`, to run the app
// with no internet. Two of its knobs are served too, under /standin/, for
// tests that drive it from another process.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/dsn_document.hpp"
#include "standin/ephemeris.hpp"
#include "standin/known_approach.hpp"
#include "zenvara_core/time/instant.hpp"

namespace test_server {
class Server;
struct Request;
struct Response;
}  // namespace test_server

namespace standin {

inline constexpr std::string_view kHorizonsPath = "/api/horizons.api";
inline constexpr std::string_view kDsnPath = "/dsn/data/dsn.xml";
inline constexpr std::string_view kMissionsPath = "/api/missions-config";
/// GET ?on=1 or ?on=0: go_offline(true or false).
inline constexpr std::string_view kOfflinePath = "/standin/offline";
/// GET ?naif=ID&km=DISTANCE: set_course_offset(ID, DISTANCE).
inline constexpr std::string_view kCoursePath = "/standin/course";

/// `control`: the knobs served under /standin/.
enum class Service { horizons, dsn, missions, control, other };

/// One request as the stand-in received it.
struct LoggedRequest {
  Service service = Service::other;
  std::string path;
  /// The raw query, still encoded; empty when there is none.
  std::string query;
  zenvara_core::time::Instant received_at{};

  /// Decoded value of the first query parameter with this key, quotes kept
  /// ("'2026-04-02 12:01:09'"); nothing when absent.
  std::optional<std::string> param(std::string_view key) const;
};

/// How a Horizons request for a failing body is answered.
enum class HorizonsFailure {
  html_503,         // 503 with an HTML page, as a proxy in front of the API answers
  api_message,      // 503 with {"message": ...}
  drop_connection,  // status line and headers, then the connection closes
};

/// How a DSN request is answered while the feed fails.
enum class DsnFailure {
  malformed_xml,    // 503 with an HTML page whose tags do not match
  drop_connection,  // status line and headers, then the connection closes
};

struct Options {
  /// 0: an ephemeral port.
  std::uint16_t port = 0;
  /// The catalogue served and read for launches, names and approaches;
  /// nothing: the built-in catalogue.
  std::optional<std::string> catalogue_json;
  /// Called on the server's thread for every request, as it arrives.
  std::function<void(const LoggedRequest&)> on_request;
};

class Standin {
 public:
  /// Reads the catalogue and starts listening. Fails when the catalogue is
  /// not valid or the port cannot be bound; the text says which.
  static std::expected<std::unique_ptr<Standin>, std::string> start(Options options = {});
  ~Standin();
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  std::uint16_t port() const;
  /// "http://127.0.0.1:PORT/api/horizons.api"
  std::string horizons_url() const;
  /// "http://127.0.0.1:PORT/dsn/data/dsn.xml"
  std::string dsn_url() const;
  /// "http://127.0.0.1:PORT/api/missions-config"
  std::string missions_url() const;

  /// The closest approaches built into the trajectories (see known_approach.hpp).
  const std::vector<KnownApproach>& known_approaches() const { return approaches_; }
  std::optional<KnownApproach> known_approach(std::string_view mission_id, std::string_view milestone) const;
  /// The spacecraft the DSN document shows as tracked, in dish order.
  const std::vector<TrackedSpacecraft>& tracked_spacecraft() const { return tracked_; }

  /// Every request so far, in arrival order.
  std::vector<LoggedRequest> requests() const;
  std::vector<LoggedRequest> requests_to(Service service) const;
  /// Waits until at least `count` requests have arrived since the last
  /// `clear_requests`; false on time-out.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;
  /// The same for the requests to one service.
  bool wait_for_requests_to(Service service, std::size_t count, std::chrono::milliseconds timeout) const;
  void clear_requests();

  /// Knobs for tests; each takes effect from the next request on.
  void fail_horizons_for(std::int32_t naif_id, HorizonsFailure how = HorizonsFailure::html_503);
  void clear_horizons_failures();
  void fail_dsn(std::optional<DsnFailure> how);
  /// While set, the catalogue endpoint answers 503 with an HTML page.
  void fail_missions(bool failing);
  /// Holds every answer of one service back by this long.
  void set_delay(Service service, std::chrono::milliseconds delay);
  /// Replaces a body's ephemeris span (TDB); requests outside it get the
  /// "No ephemeris for target" answer.
  void set_ephemeris_span(std::int32_t naif_id, EphemerisSpan span);
  /// Replaces the catalogue served; launches, names and approaches stay
  /// those of the catalogue read at start.
  void set_catalogue_json(std::string json);
  /// A course change: every position Horizons answers for this body is
  /// moved `km` out of the ecliptic plane (+z of the frame, whatever the
  /// centre), so that its distances differ after the next fetch. Its
  /// velocity stays. 0 puts it back on its own path.
  void set_course_offset(std::int32_t naif_id, double km);
  /// While set, the three services are down: every request to them is
  /// closed at once with no answer, and the clients fail without waiting.
  /// The knobs still answer.
  void go_offline(bool offline);

 private:
  Standin(Options options, std::string catalogue_json, std::vector<zenvara_core::models::Mission> missions);
  test_server::Response handle(const test_server::Request& request);
  test_server::Response answer_horizons_request(std::string_view query);
  test_server::Response answer_dsn_request();
  test_server::Response answer_missions_request();
  test_server::Response answer_control_request(std::string_view path, std::string_view query);

  // Fixed at start.
  std::function<void(const LoggedRequest&)> on_request_;
  std::vector<KnownApproach> approaches_;
  std::vector<TrackedSpacecraft> tracked_;

  // Guards everything below. Written by the knobs (test thread) and the
  // handler (server thread, logging); held for a knob, a log append, or one
  // answer's generation, never while an answer is sent.
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<LoggedRequest> log_;
  Ephemeris ephemeris_;
  std::string catalogue_json_;
  std::map<std::int32_t, HorizonsFailure> horizons_failures_;
  std::optional<DsnFailure> dsn_failure_;
  bool missions_failing_ = false;
  bool offline_ = false;
  std::map<Service, std::chrono::milliseconds> delays_;

  // Last member: destroyed first, so no request is handled on a half-destroyed stand-in.
  std::unique_ptr<test_server::Server> server_;
};

}  // namespace standin
