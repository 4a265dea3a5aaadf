/*
 * Reads a sample file below the source tree's `testdata` folder, in binary mode so that line
 * endings stay untouched.
 */
#include "test_support/testdata.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

std::string read_testdata(std::string_view folder, std::string_view name) {
  const auto file = std::filesystem::path(ORBELIN_SOURCE_DIR) / "testdata" / folder / name;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  // Tests `in`, not `text`: an empty file sets the fail bit on `text` alone and yields an empty
  // string.
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return text.str();
}

}  // namespace test_support
