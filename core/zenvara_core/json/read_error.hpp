#pragma once

#include <cstddef>
#include <string>

namespace zenvara_core::json {

/// Why a document was rejected.
struct ReadError {
  /// What logs and users see: the problem, the field or value concerned, and
  /// " at line L column C".
  std::string text;
  /// Where reading stopped, both from 1; the column counts characters.
  std::size_t line = 1;
  std::size_t column = 1;
  /// The problem alone, without where: for a caller whose input is a short
  /// value of its own, which says itself what was being read.
  std::string problem;
};

}  // namespace zenvara_core::json
