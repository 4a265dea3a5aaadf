#pragma once
// Desktop notifications for the milestones marked `notify`: one hour before,
// ten minutes before and at the instant, each once per milestone while the
// process runs. Planned from the data service's missions (closest approaches
// applied), never from the page.

#include <chrono>
#include <functional>
#include <memory>

#include <asio/any_io_executor.hpp>

#include "shell/app_handle.hpp"
#include "zenvara_core/service/data_service.hpp"
#include "zenvara_core/service/milestone_alerts.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_app {

/// The time the alerts are planned by. Tests run it faster than real time to
/// pass an hour in seconds.
struct AlertClock {
  std::function<zenvara_core::time::Instant()> now = zenvara_core::time::now;
  /// Seconds of this clock per real second.
  double rate = 1.0;
};

struct NotificationSettings {
  bool enabled = true;
  AlertClock clock;
  /// The plan is also made anew this often (real time), whatever was
  /// announced: a milestone that a new catalogue brings is alerted at most
  /// this late. A changed catalogue and new approach times are seen at once.
  std::chrono::milliseconds replan_period{15'000};
};

/// The notification's title: the mission's name, " — " and the milestone's.
std::string alert_title(const zenvara_core::service::MilestoneAlert& alert);

/// Page event that asks the page to select a mission; payload the mission's
/// id as a JSON string.
inline constexpr const char* kSelectMissionEvent = "mission:select";

/// On the GTK thread, in the setup hook: activating a notification selects
/// its mission in the page; the planning task starts on `executor`.
void start_milestone_notifications(shell::AppHandle app, std::shared_ptr<zenvara_core::service::DataService> service,
                                   const asio::any_io_executor& executor, NotificationSettings settings);

}  // namespace zenvara_app
