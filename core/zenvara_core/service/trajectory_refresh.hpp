#pragma once
// One refresh of all trajectory data: every mission's samples (and the Moon's
// for crewed lunar flights), then the closest approaches that milestones name;
// and, once a day, the whole flight of every mission tracked about the Sun.

#include <memory>
#include <optional>

#include <asio/awaitable.hpp>

#include "zenvara_core/models/mission.hpp"
#include "zenvara_core/service/data_service.hpp"
#include "zenvara_core/service/series_key.hpp"

namespace zenvara_core::service {

/// Where an approach search is centred in time: the milestone's date, else
/// launch plus `met_seconds` truncated to whole seconds, else nothing. A hint
/// that is not a representable instant, or whose three-day search window is
/// not, is no hint.
std::optional<time::Instant> approach_date_hint(const models::Mission& mission, const models::Milestone& milestone);

/// The coarse search window around a hint, the hint ± 3 days, when both ends exist.
struct ApproachWindow {
  time::Instant start;
  time::Instant stop;
};
std::optional<ApproachWindow> coarse_approach_window(time::Instant hint);

/// Whether two catalogues ask Horizons for the same things: the same
/// missions in the same order with the same id, NAIF id, type, launch and
/// end, and the same approach searches. Texts and crew may differ.
bool same_fetch_plan(const std::vector<models::Mission>& a, const std::vector<models::Mission>& b);

/// Strictly one request at a time, with the service's pause after every
/// mission fetch, Moon fetch and approach search. Replaces `trajectory_store`
/// with the series fetched, keeping a series' earlier samples when its fetch
/// failed and the whole flights of the missions that still have one, and
/// announces the keys fetched anew on `trajectories_sender`; records the
/// outcome in the Horizons status; replaces `approach_times` only when a
/// record was found, then signals the catalogue change. Logs every failure;
/// always ends. `now` is the instant the windows are centred on.
asio::awaitable<void> fetch_all_trajectories(std::shared_ptr<DataService> service, time::Instant now);
asio::awaitable<void> fetch_all_trajectories(std::shared_ptr<DataService> service);

/// Whether a mission's whole flight is fetched in a run at `now`, given its
/// last attempt: a day after it, at once when the mission's body or launch
/// changed, and after a failure also once the catalogue has changed what to
/// fetch (`plan_changes`, the count now).
bool whole_flight_due(const WholeFlightAttempt& last, const models::Mission& mission, time::Instant now,
                      std::uint64_t plan_changes);

/// Fetches, one at a time with the service's pause after each, the whole
/// flight (`whole_flight_query`) of every mission of the catalogue that has
/// one and is due, stores each under its flight key beside the mission's own
/// samples (a failed one keeps what it had) and announces the keys stored on
/// `trajectories_sender`. Failures are logged; the Horizons status is left to
/// the regular refresh, so a failed whole flight is not retried before its
/// time. Nothing when the settings turn whole flights off.
asio::awaitable<void> fetch_whole_flights(std::shared_ptr<DataService> service, time::Instant now);
asio::awaitable<void> fetch_whole_flights(std::shared_ptr<DataService> service);

}  // namespace zenvara_core::service
