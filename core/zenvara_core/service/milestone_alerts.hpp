#pragma once
// When to tell the user about a milestone marked `notify`: one hour before,
// ten minutes before and at its instant, each at most once. Pure functions of
// the catalogue, the time and what was sent already; the host's notifier
// keeps the record of sent alerts and does the waiting.

#include <array>
#include <chrono>
#include <compare>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zenvara_core/models/mission.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_core::service {

/// The three alerts of a milestone, in the order they fall due.
enum class AlertStage { one_hour, ten_minutes, now };

inline constexpr std::array kAlertStages = {AlertStage::one_hour, AlertStage::ten_minutes, AlertStage::now};

/// How long before the milestone's instant the alert falls due: 1 h, 10 min, 0.
std::chrono::seconds lead_time(AlertStage stage);

/// What the alert says: "in 1 hour", "in 10 minutes", "now".
std::string_view alert_text(AlertStage stage);

/// An alert is still worth sending this long after its mark (a timer woken
/// late, a machine back from suspend); later it would mislead ("in 1 hour"
/// with 40 minutes left), so it is skipped and the next stage follows.
inline constexpr std::chrono::seconds kAlertLateLimit{120};

/// A milestone marked `notify` whose instant is known.
struct NotifyMilestone {
  std::string mission_id;
  std::string mission_name;
  std::string milestone_name;
  time::Instant at;

  bool operator==(const NotifyMilestone&) const = default;
};

/// The instant the page counts down to: the milestone's `date`, else the
/// mission's launch plus `met_seconds`, else nothing (also for an elapsed time
/// too large to be an instant).
std::optional<time::Instant> milestone_instant(const models::Mission& mission, const models::Milestone& milestone);

/// Every milestone with `notify` set and a known instant, in catalogue order.
/// Give it `DataService::missions()`, where computed closest approaches have
/// replaced the catalogue's dates.
std::vector<NotifyMilestone> notify_milestones(const std::vector<models::Mission>& missions);

/// Names one alert for the record of those sent. The instant is not part of
/// it: a milestone whose instant moves keeps the alerts it has had.
struct AlertKey {
  std::string mission_id;
  std::string milestone_name;
  AlertStage stage = AlertStage::one_hour;

  auto operator<=>(const AlertKey&) const = default;
};

struct MilestoneAlert {
  NotifyMilestone milestone;
  AlertStage stage = AlertStage::one_hour;

  AlertKey key() const { return {milestone.mission_id, milestone.milestone_name, stage}; }
  bool operator==(const MilestoneAlert&) const = default;
};

struct AlertPlan {
  /// To send now, in catalogue order; at most one per key.
  std::vector<MilestoneAlert> due;
  /// The earliest later instant at which an alert not yet sent falls due;
  /// nothing when none is left.
  std::optional<time::Instant> next_mark;
};

/// Which alerts are due at `now`, given those already `sent`. An alert is due
/// from its mark (the instant less its lead time) for `kAlertLateLimit`, and
/// never once the next stage's mark has come.
AlertPlan plan_alerts(const std::vector<NotifyMilestone>& milestones, time::Instant now,
                      const std::set<AlertKey>& sent);

}  // namespace zenvara_core::service
