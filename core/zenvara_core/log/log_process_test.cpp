// Runs a real process that installs the logger as the app's entry does.
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// The exit code is -1 when the pipe could not be opened or the command did not end by a normal
// exit, so a check for 0 also catches those runs.
struct Outcome {
  int exit_code;
  std::string output;
};

// `environment` is a prefix for env(1): assignments and -u options.
Outcome run_probe(const std::string& environment, const std::string& args = "") {
  // env drops both variables first and applies the test's own assignments after that, so settings
  // in the developer's shell cannot change a result. The final 2>&1 sends standard error into the
  // same pipe.
  const std::string command = "env -u SPDLOG_LEVEL -u NO_COLOR " + environment + " " ORBELIN_BINARY_DIR
                              "/tools/log_probe/log_probe " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, {}};
  std::string output;
  std::array<char, 4096> buffer{};
  while (const auto n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  // The loop above has read to end of file, so the child is not cut off while still writing.
  // pclose waits for it and returns a wait status, which the macros must decode before it means an
  // exit code.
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

// Own debug records vanish here although the default names zenvara_core=debug: had the variable
// been merged with the default, "DSN update" would still be written.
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

// Three cases: unset, set but empty, and set to a value. Only the last one turns the escapes off.
TEST(LogProcess, ColourUnlessNoColorIsNonEmpty) {
  EXPECT_THAT(run_probe("").output, HasSubstr("\x1b["));
  EXPECT_THAT(run_probe("NO_COLOR=").output, HasSubstr("\x1b["));
  EXPECT_THAT(run_probe("NO_COLOR=1").output, Not(HasSubstr("\x1b[")));
}

// Time stamps are UTC whatever TZ says: a zone nine hours ahead (a POSIX
// rule, so no time-zone database is needed) must not move them.
TEST(LogProcess, TimeStampsAreUtcInAnyTimeZone) {
  const auto before = std::chrono::system_clock::now();
  const auto [code, out] = run_probe("NO_COLOR=1 TZ=JST-9");
  const auto after = std::chrono::system_clock::now();
  ASSERT_EQ(code, 0);
  std::tm parts{};
  // Parses the stamp of the first record only; strptime stops before the fraction, so the result
  // is in whole seconds.
  ASSERT_NE(strptime(out.c_str(), "%Y-%m-%dT%H:%M:%S", &parts), nullptr) << out;
  // timegm reads the parts as UTC, where mktime would apply this process's own zone.
  const auto stamp = std::chrono::system_clock::from_time_t(timegm(&parts));
  // The stamp lost its fraction, so the lower bound is floored as well; a second of slack is left
  // on both sides. A stamp in the zone's local time would be nine hours late and fail the upper
  // bound.
  EXPECT_GE(stamp, std::chrono::floor<std::chrono::seconds>(before) - std::chrono::seconds{1}) << out;
  EXPECT_LE(stamp, after + std::chrono::seconds{1}) << out;
}

TEST(LogProcess, HostileMessageIsWrittenEscapedAndCut) {
  const auto [code, out] = run_probe("NO_COLOR=1", "hostile");
  ASSERT_EQ(code, 0);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(out.find('\x07'), std::string::npos);
  EXPECT_THAT(out, HasSubstr("Missions config: parse error in \\x1b]0;owned\\x07\\x1b[2K\\u{9b}31m\\x7f\\u{202e}: xxx"));
  // The cut message is looked for in the last ERROR record, and the line is measured from its
  // level on, without the time stamp.
  const auto last = out.rfind("ERROR");
  ASSERT_NE(last, std::string::npos);
  const std::string line = out.substr(last, out.find('\n', last) - last);
  // 4096 bytes of message plus up to 99 for the level, the target and the note on what was left
  // out.
  EXPECT_LT(line.size(), 4096u + 100u);
  // The message's 4 KiB as written, then how much of it was left out.
  EXPECT_TRUE(line.ends_with("x\u2026 (5238862 bytes more)")) << line.substr(line.size() - 40);
}

TEST(LogProcess, SecondInstallIsFatal) {
  const auto [code, out] = run_probe("NO_COLOR=1", "twice");
  EXPECT_NE(code, 0);
  EXPECT_THAT(out, HasSubstr("Unable to install global subscriber"));
}

}  // namespace
