#pragma once
// What the shell does when the page's web process ends.

#include <chrono>
#include <span>
#include <vector>

#include "shell/rendering.hpp"

namespace zenvara_app::shell {

/// Ends closer together than this count against the rendering mode.
inline constexpr std::chrono::minutes kProcessEndWindow{5};
/// This many ends within the window switch to software rendering and,
/// counted again once in software, stop the reloading.
inline constexpr std::size_t kProcessEndsBeforeSoftware = 3;
inline constexpr std::size_t kProcessEndsBeforeGivingUp = 3;

struct RecoveryVerdict {
  /// The ends within the window up to now, this one included; what the next
  /// call is given as `earlier_ends`.
  std::vector<std::chrono::steady_clock::time_point> recent_ends;
  /// Render in software without compositing from now on.
  bool switch_to_software = false;
  /// Do not reload the page: it ends however it is rendered.
  bool give_up = false;
};

/// The page is reloaded after its web process ends. A process that keeps
/// ending (three times within five minutes) while composited is taken as a
/// graphics stack that cannot carry compositing, which then stays off for
/// the rest of the run; the ends before the switch are forgotten. One that
/// still ends three times within five minutes in software would end on
/// every load: the page is not reloaded again until the user asks.
RecoveryVerdict judge_process_end(std::span<const std::chrono::steady_clock::time_point> earlier_ends,
                                  std::chrono::steady_clock::time_point now, RenderingMode mode);

}  // namespace zenvara_app::shell
