#pragma once
// One refresh of all trajectory data: every mission's samples (and the Moon's
// for crewed lunar flights), then the closest approaches that milestones name.

#include <memory>
#include <optional>

#include <asio/awaitable.hpp>

#include "zenvara_core/models/mission.hpp"
#include "zenvara_core/service/data_service.hpp"

namespace zenvara_core::service {

/// Key under which the Moon's samples accompanying a mission are stored.
std::string moon_key(std::string_view mission_id);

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
/// failed, and announces the keys fetched anew on `trajectories_sender`;
/// records the outcome in the Horizons status; replaces `approach_times` only
/// when a record was found, then signals the catalogue change. Logs every
/// failure; always ends.
asio::awaitable<void> fetch_all_trajectories(std::shared_ptr<DataService> service);

}  // namespace zenvara_core::service
