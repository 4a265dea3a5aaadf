#pragma once
// What a fuzz target does when its property fails: say what differed and
// abort, which libFuzzer records as a finding with the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orbelin_fuzz {

inline void check(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace orbelin_fuzz
