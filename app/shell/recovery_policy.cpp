#include "shell/recovery_policy.hpp"

namespace zenvara_app::shell {

RecoveryVerdict judge_process_end(std::span<const std::chrono::steady_clock::time_point> earlier_ends,
                                  std::chrono::steady_clock::time_point now, RenderingMode mode) {
  RecoveryVerdict verdict;
  for (const auto end : earlier_ends) {
    if (now - end < kProcessEndWindow) verdict.recent_ends.push_back(end);
  }
  verdict.recent_ends.push_back(now);
  verdict.switch_to_software =
      mode == RenderingMode::gpu && verdict.recent_ends.size() >= kProcessEndsBeforeSoftware;
  return verdict;
}

}  // namespace zenvara_app::shell
