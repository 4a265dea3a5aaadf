/*
 * Checks how a milestone becomes a set of timed alerts, from resolving its instant, through
 * picking the milestones that ask for notice, to planning what to send at a given moment. The
 * planning tests pass in both the current time and the set of keys already sent, so no clock is
 * read and each result is repeatable. The two builders make missions that share one launch
 * instant, and nearly every expected time is an offset from that launch or from a second fixed
 * instant.
 */
#include "zenvara_core/service/milestone_alerts.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace zenvara_core::service {
namespace {

using namespace std::chrono;
using models::Milestone;
using models::Mission;

const time::Instant kLaunch = sys_days{2026y / April / 1} + 22h + 35min + 12s;
const time::Instant kAt = sys_days{2026y / April / 6} + 23h;

Milestone milestone(std::string name, bool notify, std::optional<time::Instant> date,
                    std::optional<double> met_seconds = std::nullopt) {
  Milestone m;
  m.name = std::move(name);
  m.notify = notify;
  m.date = date;
  m.met_seconds = met_seconds;
  return m;
}

Mission mission(std::string id, std::vector<Milestone> milestones) {
  Mission m;
  // Copied rather than moved, because the name on the next line still reads id.
  m.id = id;
  m.name = "Mission " + id;
  m.launch_date = kLaunch;
  m.milestones = std::move(milestones);
  return m;
}

TEST(MilestoneAlerts, StagesSayWhenAndHowLongBefore) {
  EXPECT_EQ(alert_text(AlertStage::one_hour), "in 1 hour");
  EXPECT_EQ(alert_text(AlertStage::ten_minutes), "in 10 minutes");
  EXPECT_EQ(alert_text(AlertStage::now), "now");
  EXPECT_EQ(lead_time(AlertStage::one_hour), 1h);
  EXPECT_EQ(lead_time(AlertStage::ten_minutes), 10min);
  EXPECT_EQ(lead_time(AlertStage::now), 0s);
}

TEST(MilestoneAlerts, InstantIsTheOneThePageCountsDownTo) {
  // The mission has no milestones of its own: the cases pass theirs separately, and the mission
  // supplies only the launch they are counted from. With 129.5 elapsed seconds, 22:35:12 becomes
  // 22:37:21.5, so fractions must survive the conversion.
  const Mission m = mission("a", {});
  struct Case {
    const char* what;
    Milestone milestone;
    std::optional<time::Instant> expected;
  };
  const Case cases[] = {
      {"date wins over elapsed time", milestone("x", true, kAt, 60.0), kAt},
      {"launch plus elapsed time", milestone("x", true, std::nullopt, 129.5), kLaunch + 129500ms},
      {"elapsed time before launch", milestone("x", true, std::nullopt, -1.5), kLaunch - 1500ms},
      {"neither", milestone("x", true, std::nullopt), std::nullopt},
      {"not a number", milestone("x", true, std::nullopt, std::numeric_limits<double>::quiet_NaN()), std::nullopt},
      {"infinite", milestone("x", true, std::nullopt, std::numeric_limits<double>::infinity()), std::nullopt},
      {"beyond any instant", milestone("x", true, std::nullopt, 1e300), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(milestone_instant(m, c.milestone), c.expected) << c.what;
}

TEST(MilestoneAlerts, OnlyNotifyMilestonesWithAnInstantInCatalogueOrder) {
  const std::vector<Mission> missions = {
      mission("a", {milestone("quiet", false, kAt), milestone("loud", true, std::nullopt, 3600.0),
                    milestone("no time", true, std::nullopt)}),
      mission("b", {milestone("flyby", true, kAt)}),
  };
  // Comparing whole vectors pins the order as well as the omissions: "quiet" has a date but no
  // notify flag, "no time" has the flag but no instant. "loud" resolves to 23:35:12 on launch day.
  const std::vector<NotifyMilestone> expected = {
      {"a", "Mission a", "loud", kLaunch + 1h},
      {"b", "Mission b", "flyby", kAt},
  };
  EXPECT_EQ(notify_milestones(missions), expected);
}

TEST(MilestoneAlerts, WhatFallsDueWhen) {
  const NotifyMilestone flyby{"a", "Mission a", "flyby", kAt};
  const AlertKey hour{"a", "flyby", AlertStage::one_hour};
  const AlertKey ten{"a", "flyby", AlertStage::ten_minutes};
  const AlertKey now{"a", "flyby", AlertStage::now};
  struct Case {
    const char* what;
    time::Instant now;
    std::set<AlertKey> sent;
    std::vector<AlertStage> due;
    // The earliest mark still ahead of now, or empty once the instant itself has been reached.
    std::optional<time::Instant> next_mark;
  };
  // A stage's mark is the instant minus its lead time. It is due from the mark itself until just
  // under 120 seconds later, unless its key was sent: for 23:00 the hour alert may go out from
  // 22:00:00, and at 22:02:00 it is dropped. A skipped stage does not hold back the later ones.
  const Case cases[] = {
      {"a day ahead: nothing yet", kAt - 24h, {}, {}, kAt - 1h},
      {"just before the hour mark", kAt - 1h - 1ns, {}, {}, kAt - 1h},
      {"at the hour mark", kAt - 1h, {}, {AlertStage::one_hour}, kAt - 10min},
      {"hour sent, waiting for ten minutes", kAt - 1h + 1s, {hour}, {}, kAt - 10min},
      {"hour a little late", kAt - 1h + 119s, {}, {AlertStage::one_hour}, kAt - 10min},
      {"hour too late to say so: skipped", kAt - 1h + 120s, {}, {}, kAt - 10min},
      {"started 30 minutes before", kAt - 30min, {}, {}, kAt - 10min},
      {"at the ten-minute mark", kAt - 10min, {hour}, {AlertStage::ten_minutes}, kAt},
      {"ten minutes, hour never sent", kAt - 10min + 1s, {}, {AlertStage::ten_minutes}, kAt},
      {"ten minutes too late to say so", kAt - 10min + 120s, {hour}, {}, kAt},
      {"at the instant", kAt, {hour, ten}, {AlertStage::now}, std::nullopt},
      {"the instant a minute late", kAt + 60s, {hour, ten}, {AlertStage::now}, std::nullopt},
      {"the instant long past", kAt + 10min, {}, {}, std::nullopt},
      {"all sent", kAt + 1s, {hour, ten, now}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto plan = plan_alerts({flyby}, c.now, c.sent);
    std::vector<AlertStage> due;
    for (const auto& alert : plan.due) {
      EXPECT_EQ(alert.milestone, flyby) << c.what;
      due.push_back(alert.stage);
    }
    EXPECT_EQ(due, c.due) << c.what;
    EXPECT_EQ(plan.next_mark, c.next_mark) << c.what;
  }
}

TEST(MilestoneAlerts, SentAlertsStaySentWhenTheInstantMoves) {
  std::set<AlertKey> sent = {{"a", "flyby", AlertStage::one_hour}};
  // A recomputed approach moved the flyby 50 minutes later: the hour alert is
  // not repeated, the ten-minute one follows the new instant.
  const NotifyMilestone moved{"a", "Mission a", "flyby", kAt + 50min};
  // The new instant is 23:50, so its hour mark is 22:50, exactly now. Only the sent key keeps that
  // alert from being due again, since the key carries no time.
  auto plan = plan_alerts({moved}, kAt - 10min, sent);
  EXPECT_TRUE(plan.due.empty());
  EXPECT_EQ(plan.next_mark, kAt + 40min);
  plan = plan_alerts({moved}, kAt + 40min, sent);
  // Must stop the test on a mismatch, as the next line indexes the first element.
  ASSERT_EQ(plan.due.size(), 1u);
  EXPECT_EQ(plan.due[0].stage, AlertStage::ten_minutes);

  // Moved earlier, so that its ten-minute mark has just passed: sent now.
  const NotifyMilestone earlier{"a", "Mission a", "flyby", kAt - 50min};
  // The instant is now 22:10 and its ten-minute mark 22:00, which is the time passed in.
  plan = plan_alerts({earlier}, kAt - 1h, sent);
  ASSERT_EQ(plan.due.size(), 1u);
  EXPECT_EQ(plan.due[0].stage, AlertStage::ten_minutes);
}

TEST(MilestoneAlerts, SeveralMilestonesInCatalogueOrderAndSharedNamesOnce) {
  const std::vector<NotifyMilestone> list = {
      {"b", "Mission b", "burn", kAt + 4min},
      {"a", "Mission a", "flyby", kAt + 5min},
      {"a", "Mission a", "flyby", kAt + 6min},  // same name: one key, one alert
      {"c", "Mission c", "later", kAt + 2h},
  };
  // Now is 22:05:30. The hour mark of "burn" was 22:04 and that of the first "flyby" 22:05, so
  // both are inside the window; "later" is not near its own.
  const auto plan = plan_alerts(list, kAt - 55min + 30s, {});
  ASSERT_EQ(plan.due.size(), 2u);
  EXPECT_EQ(plan.due[0].key(), (AlertKey{"b", "burn", AlertStage::one_hour}));
  EXPECT_EQ(plan.due[1].key(), (AlertKey{"a", "flyby", AlertStage::one_hour}));
  EXPECT_EQ(plan.due[1].milestone.at, kAt + 5min);
  // This is the ten-minute mark of "burn", 22:54. The second "flyby" would reach its hour mark
  // sooner, at 22:06, but its key is already taken by the alert due now, so that mark must not be
  // reported.
  EXPECT_EQ(plan.next_mark, kAt - 6min);
}

}  // namespace
}  // namespace zenvara_core::service
