#pragma once
// The target of the shell's log records.

namespace zenvara_app::shell {

inline constexpr const char* kLogTarget = "zenvara_app::shell";

}  // namespace zenvara_app::shell
