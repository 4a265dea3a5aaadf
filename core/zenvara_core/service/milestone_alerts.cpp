/*
 * Turns the catalogue into a list of alerts to send now and the next instant to look again.
 * Milestones marked for notification are first reduced to those with a known instant, then each is
 * checked at its three stages against the time and the alerts already sent. Nothing is remembered
 * between calls, so the caller must add what it sends to the sent set, or the next plan repeats
 * it.
 */
#include "zenvara_core/service/milestone_alerts.hpp"

#include <cmath>
#include <cstdint>

namespace zenvara_core::service {

std::chrono::seconds lead_time(AlertStage stage) {
  switch (stage) {
    case AlertStage::one_hour:
      return std::chrono::seconds{3600};
    case AlertStage::ten_minutes:
      return std::chrono::seconds{600};
    case AlertStage::now:
      break;
  }
  return std::chrono::seconds{0};
}

std::string_view alert_text(AlertStage stage) {
  switch (stage) {
    case AlertStage::one_hour:
      return "in 1 hour";
    case AlertStage::ten_minutes:
      return "in 10 minutes";
    case AlertStage::now:
      break;
  }
  return "now";
}

std::optional<time::Instant> milestone_instant(const models::Mission& mission, const models::Milestone& milestone) {
  if (milestone.date) return milestone.date;
  if (!milestone.met_seconds) return std::nullopt;
  const double seconds = *milestone.met_seconds;
  // About 30,000 years either way: far beyond any mission, well inside the
  // nanosecond clock's range.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) return std::nullopt;
  // Rounds to the nearest nanosecond, so 1.5 becomes 1,500,000,000 ns; a negative value gives an
  // instant before launch.
  const auto elapsed = std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
  return mission.launch_date + elapsed;
}

std::vector<NotifyMilestone> notify_milestones(const std::vector<models::Mission>& missions) {
  std::vector<NotifyMilestone> found;
  for (const auto& mission : missions) {
    for (const auto& milestone : mission.milestones) {
      if (!milestone.notify) continue;
      if (auto at = milestone_instant(mission, milestone)) {
        found.push_back({mission.id, mission.name, milestone.name, *at});
      }
    }
  }
  return found;
}

AlertPlan plan_alerts(const std::vector<NotifyMilestone>& milestones, time::Instant now,
                      const std::set<AlertKey>& sent) {
  AlertPlan plan;
  std::set<AlertKey> planned;
  for (const auto& milestone : milestones) {
    for (std::size_t i = 0; i < kAlertStages.size(); ++i) {
      const AlertStage stage = kAlertStages[i];
      MilestoneAlert alert{milestone, stage};
      auto key = alert.key();
      // Milestones of one mission that share a name share a key, so the first one due takes the
      // alert and later ones are skipped.
      if (sent.contains(key) || planned.contains(key)) continue;
      const time::Instant mark = milestone.at - lead_time(stage);
      if (now < mark) {
        if (!plan.next_mark || mark < *plan.next_mark) plan.next_mark = mark;
        continue;
      }
      time::Instant closes = mark + kAlertLateLimit;
      // For a milestone at 12:00 the one-hour alert is open from 11:00 until 11:02, the earlier of
      // 11:02 and the next mark at 11:50. The cap would matter only if the late limit exceeded the
      // gap between two stages, at its smallest 10 minutes.
      if (i + 1 < kAlertStages.size()) closes = std::min(closes, milestone.at - lead_time(kAlertStages[i + 1]));
      if (now < closes) {
        planned.insert(std::move(key));
        plan.due.push_back(std::move(alert));
      }
    }
  }
  return plan;
}

}  // namespace zenvara_core::service
