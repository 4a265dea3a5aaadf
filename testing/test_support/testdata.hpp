#pragma once
// The project's sample inputs (testdata/), for tests and benchmarks.

#include <string>
#include <string_view>

namespace test_support {

/// The bytes of `testdata/<folder>/<name>`, read whole. Throws
/// std::runtime_error, naming the file, when it cannot be read: a test or
/// benchmark without its input fails at once rather than running on an empty
/// text.
std::string read_testdata(std::string_view folder, std::string_view name);

}  // namespace test_support
