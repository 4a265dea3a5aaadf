#include "shell/recovery_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zenvara_app::shell {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// Feeds ends at the given offsets from a start, one after the other, and
// reports the verdict of each.
std::vector<bool> switches(std::initializer_list<Clock::duration> offsets, RenderingMode mode) {
  const auto start = Clock::time_point{} + std::chrono::hours(10);
  std::vector<Clock::time_point> recent;
  std::vector<bool> out;
  for (const auto offset : offsets) {
    auto verdict = judge_process_end(recent, start + offset, mode);
    recent = std::move(verdict.recent_ends);
    out.push_back(verdict.switch_to_software);
  }
  return out;
}

TEST(RecoveryPolicy, TheThirdEndWithinFiveMinutesSwitchesACompositedViewToSoftware) {
  using V = std::vector<bool>;
  const auto gpu = RenderingMode::gpu;
  EXPECT_EQ(switches({seconds(0)}, gpu), V({false}));
  EXPECT_EQ(switches({seconds(0), seconds(1), seconds(2)}, gpu), V({false, false, true}));
  EXPECT_EQ(switches({seconds(0), minutes(2), minutes(4) + seconds(59)}, gpu),
            V({false, false, true}));
  // The first end has left the window when the third comes.
  EXPECT_EQ(switches({seconds(0), minutes(2), minutes(5)}, gpu), V({false, false, false}));
  EXPECT_EQ(switches({seconds(0), minutes(6), minutes(7), minutes(20), minutes(21)}, gpu),
            V({false, false, false, false, false}));
  EXPECT_EQ(switches({seconds(0), minutes(6), minutes(7), minutes(8)}, gpu),
            V({false, false, false, true}));
  // Already in software: nothing left to switch off.
  EXPECT_EQ(switches({seconds(0), seconds(1), seconds(2), seconds(3)}, RenderingMode::software),
            V({false, false, false, false}));
}

// The verdicts of ends at the given offsets, the mode following the
// switches: "reload", "software" (reload in software) or "stop".
std::vector<std::string> actions(std::initializer_list<Clock::duration> offsets, RenderingMode mode) {
  const auto start = Clock::time_point{} + std::chrono::hours(10);
  std::vector<Clock::time_point> recent;
  std::vector<std::string> out;
  for (const auto offset : offsets) {
    auto verdict = judge_process_end(recent, start + offset, mode);
    recent = std::move(verdict.recent_ends);
    if (verdict.switch_to_software) mode = RenderingMode::software;
    out.push_back(verdict.give_up ? "stop" : verdict.switch_to_software ? "software" : "reload");
  }
  return out;
}

TEST(RecoveryPolicy, ThreeEndsWithinFiveMinutesInSoftwareStopTheReloading) {
  using V = std::vector<std::string>;
  const auto gpu = RenderingMode::gpu;
  const auto software = RenderingMode::software;
  // Composited: three ends switch, and three more in software stop.
  EXPECT_EQ(actions({seconds(0), seconds(1), seconds(2), seconds(3), seconds(4), seconds(5)}, gpu),
            V({"reload", "reload", "software", "reload", "reload", "stop"}));
  // The ends that switched do not count again in software.
  EXPECT_EQ(actions({seconds(0), seconds(1), seconds(2), seconds(3), seconds(4)}, gpu),
            V({"reload", "reload", "software", "reload", "reload"}));
  // In software from the start.
  EXPECT_EQ(actions({seconds(0), minutes(2), minutes(4) + seconds(59)}, software), V({"reload", "reload", "stop"}));
  // Spread wider than the window, it keeps reloading.
  EXPECT_EQ(actions({seconds(0), minutes(3), minutes(6), minutes(9), minutes(12)}, software),
            V({"reload", "reload", "reload", "reload", "reload"}));
  EXPECT_EQ(actions({seconds(0), minutes(2), minutes(5), minutes(6)}, software), V({"reload", "reload", "reload", "stop"}));
}

TEST(RecoveryPolicy, OnlyEndsWithinTheWindowAreKept) {
  const auto start = Clock::time_point{} + std::chrono::hours(10);
  const std::vector<Clock::time_point> earlier = {start, start + minutes(3), start + minutes(4)};
  const auto verdict = judge_process_end(earlier, start + minutes(8), RenderingMode::software);
  EXPECT_EQ(verdict.recent_ends,
            (std::vector<Clock::time_point>{start + minutes(4), start + minutes(8)}));
}

}  // namespace
}  // namespace zenvara_app::shell
