#include "orbelin/milestone_notifier.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_app {
namespace {

using namespace zenvara_core;
using service::CatalogueChanged;
using service::DataService;

constexpr const char* kLogTarget = "zenvara_app::notifications";

// Shared by the planning task and the watcher of new approach times. Both
// run on one strand, so `replan` and `timer` are never touched at once.
struct Planner {
  explicit Planner(asio::any_io_executor strand) : timer(strand) {}

  asio::steady_timer timer;
  // Set by the watcher when the milestones changed while the plan was being
  // made; the planning task then plans again instead of waiting.
  bool replan = false;
};

std::chrono::steady_clock::duration real_wait(const AlertClock& clock, time::Instant now, time::Instant mark) {
  const double seconds = std::chrono::duration<double>(mark - now).count() / clock.rate;
  // Never early: a wake-up just before the mark would only plan to wait again.
  return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(std::max(seconds, 0.0))) +
         std::chrono::milliseconds{1};
}

asio::awaitable<void> plan_and_send(std::shared_ptr<Planner> planner, shell::AppHandle app,
                                    std::shared_ptr<DataService> data, NotificationSettings settings) {
  // Once per milestone, stage and process, whatever happens to the catalogue.
  std::set<service::AlertKey> sent;
  for (;;) {
    planner->replan = false;
    const auto now = settings.clock.now();
    const auto plan = service::plan_alerts(service::notify_milestones(data->missions()), now, sent);
    for (const auto& alert : plan.due) {
      sent.insert(alert.key());
      const auto title = alert_title(alert);
      log::info(kLogTarget, "Milestone notification: {}: {}", title, service::alert_text(alert.stage));
      // One notification per milestone: each stage replaces the one before.
      app.send_notification(fmt::format("milestone:{}", service::approach_key(alert.milestone.mission_id,
                                                                              alert.milestone.milestone_name)),
                            {title, std::string(service::alert_text(alert.stage)), alert.milestone.mission_id});
    }
    if (planner->replan) continue;
    std::chrono::steady_clock::duration wait = settings.replan_period;
    if (plan.next_mark) wait = std::min(wait, real_wait(settings.clock, now, *plan.next_mark));
    planner->timer.expires_after(wait);
    // Cancelled when new approach times arrive: plan at once.
    (void)co_await planner->timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  }
}

asio::awaitable<void> watch_approaches(std::shared_ptr<Planner> planner,
                                       runtime::broadcast::Receiver<CatalogueChanged> changes) {
  for (;;) {
    auto signal = co_await changes.recv();
    // A lag only means several changes came at once; one new plan covers them.
    if (!signal && signal.error().kind == runtime::broadcast::RecvErrorKind::closed) co_return;
    planner->replan = true;
    planner->timer.cancel();
  }
}

}  // namespace

std::string alert_title(const service::MilestoneAlert& alert) {
  return fmt::format("{} — {}", alert.milestone.mission_name, alert.milestone.milestone_name);
}

void start_milestone_notifications(shell::AppHandle app, std::shared_ptr<DataService> data,
                                   const asio::any_io_executor& executor, NotificationSettings settings) {
  app.on_notification_activated([app](const std::string& mission_id) {
    if (auto sent = app.emit(kSelectMissionEvent, json::Writer().string(mission_id).take_text()); !sent)
      log::warn(kLogTarget, "Mission {} not selected: {}", mission_id, sent.error().text);
  });
  const asio::any_io_executor strand = asio::make_strand(executor);
  auto planner = std::make_shared<Planner>(strand);
  // Subscribed here, before any refresh can finish, so no change is missed.
  runtime::spawn(strand, "milestone approach watcher", watch_approaches(planner, data->subscribe_missions()));
  runtime::spawn(strand, "milestone notifications", plan_and_send(planner, app, std::move(data), std::move(settings)));
}

}  // namespace zenvara_app
