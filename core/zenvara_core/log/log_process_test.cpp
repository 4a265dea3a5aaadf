// Runs a real process that installs the logger as the app's entry does.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

struct Outcome {
  int exit_code;
  std::string output;
};

// `environment` is a prefix for env(1): assignments and -u options.
Outcome run_probe(const std::string& environment, const std::string& args = "") {
  const std::string command = "env -u SPDLOG_LEVEL -u NO_COLOR " + environment + " " ORBELIN_BINARY_DIR
                              "/tools/log_probe/log_probe " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, {}};
  std::string output;
  std::array<char, 4096> buffer{};
  while (const auto n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(LogProcess, DefaultFilterWritesOwnDebugButNotLibraryDebug) {
  const auto [code, out] = run_probe("NO_COLOR=1");
  ASSERT_EQ(code, 0);
  EXPECT_THAT(out, HasSubstr("DEBUG zenvara_core::service: DSN update: 3 stations, 11 total dishes\n"));
  EXPECT_THAT(out, HasSubstr(" INFO WebKit: library info\n"));
  EXPECT_THAT(out, Not(HasSubstr("library debug")));
  EXPECT_THAT(out, Not(HasSubstr("own trace")));
  EXPECT_THAT(out, Not(HasSubstr("\x1b[")));
  // One line per record, starting with a UTC time stamp.
  EXPECT_THAT(out, testing::MatchesRegex("([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z +[A-Z]+ [^\n]+\n)+"));
}

TEST(LogProcess, VariableReplacesTheDefaultWholly) {
  const auto [code, out] = run_probe("NO_COLOR=1 SPDLOG_LEVEL=warn");
  ASSERT_EQ(code, 0);
  EXPECT_THAT(out, AllOf(HasSubstr("own warning"), HasSubstr("own error")));
  EXPECT_THAT(out, AllOf(Not(HasSubstr("DSN update")), Not(HasSubstr("Loaded 13")), Not(HasSubstr("library"))));
}

TEST(LogProcess, InvalidVariableFallsBackToTheDefaultSilently) {
  const auto [code, out] = run_probe("NO_COLOR=1 SPDLOG_LEVEL=chatty,,=");
  ASSERT_EQ(code, 0);
  EXPECT_THAT(out, HasSubstr("DSN update: 3 stations, 11 total dishes"));
  EXPECT_THAT(out, Not(HasSubstr("library debug")));
  EXPECT_THAT(out, Not(HasSubstr("chatty")));
}

TEST(LogProcess, ColourUnlessNoColorIsNonEmpty) {
  EXPECT_THAT(run_probe("").output, HasSubstr("\x1b["));
  EXPECT_THAT(run_probe("NO_COLOR=").output, HasSubstr("\x1b["));
  EXPECT_THAT(run_probe("NO_COLOR=1").output, Not(HasSubstr("\x1b[")));
}

TEST(LogProcess, SecondInstallIsFatal) {
  const auto [code, out] = run_probe("NO_COLOR=1", "twice");
  EXPECT_NE(code, 0);
  EXPECT_THAT(out, HasSubstr("Unable to install global subscriber"));
}

}  // namespace
