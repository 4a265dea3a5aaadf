/*
 * Judges one end of the web process from the times of earlier ones and keeps no state: the caller
 * passes recent_ends back in next time.
 */
#include "shell/recovery_policy.hpp"

namespace zenvara_app::shell {

RecoveryVerdict judge_process_end(std::span<const std::chrono::steady_clock::time_point> earlier_ends,
                                  std::chrono::steady_clock::time_point now, RenderingMode mode) {
  RecoveryVerdict verdict;
  for (const auto end : earlier_ends) {
    // Strictly less, so an end exactly five minutes old is dropped: ends at 0, 2 and 5 minutes
    // count as two.
    if (now - end < kProcessEndWindow) verdict.recent_ends.push_back(end);
  }
  verdict.recent_ends.push_back(now);
  if (mode == RenderingMode::gpu) {
    verdict.switch_to_software = verdict.recent_ends.size() >= kProcessEndsBeforeSoftware;
    // Software is a fresh start: only ends in software count towards giving up.
    if (verdict.switch_to_software) verdict.recent_ends.clear();
  } else {
    verdict.give_up = verdict.recent_ends.size() >= kProcessEndsBeforeGivingUp;
  }
  return verdict;
}

}  // namespace zenvara_app::shell
