#include "shell/web_view_lockdown.hpp"

#include <gtest/gtest.h>

namespace zenvara_app::shell {
namespace {

TEST(SandboxProbe, SaysWhyTheSandboxCannotRun) {
  const SandboxSupport missing = probe_sandbox("/nonexistent/bwrap");
  EXPECT_FALSE(missing.usable);
  EXPECT_EQ(missing.reason, "bubblewrap is not installed (no /nonexistent/bwrap)");

  // A bubblewrap that refuses, as one does in a container that forbids new
  // namespaces: the probe fails, and nothing is left to WebKit.
  const SandboxSupport refused = probe_sandbox("/bin/false");
  EXPECT_FALSE(refused.usable);
  EXPECT_TRUE(refused.reason.starts_with("bubblewrap cannot run here: ")) << refused.reason;
}

TEST(SandboxProbe, ASessionBusAddressThatLeadsNowhereKeepsTheSandboxOff) {
  // WebKit would end the process starting its D-Bus proxy for such a bus.
  const SandboxSupport nowhere = probe_session_bus("unix:path=/nonexistent/orbelin-test-bus");
  EXPECT_FALSE(nowhere.usable);
  EXPECT_TRUE(nowhere.reason.starts_with("the session bus cannot be reached for its D-Bus proxy: ")) << nowhere.reason;

  // No address: WebKit starts no proxy, so nothing stands in the way.
  EXPECT_TRUE(probe_session_bus(nullptr).usable);
  EXPECT_TRUE(probe_session_bus("").usable);
}

}  // namespace
}  // namespace zenvara_app::shell
