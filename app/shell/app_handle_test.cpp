#include <gtest/gtest.h>

#include "shell/app.hpp"
#include "test_support/test_page.hpp"

namespace zenvara_app::shell {
namespace {

AppConfig test_config() {
  AppConfig config;
  config.application_id = "app.orbelin.ShellTest";
  config.page.bundle = shell_test_page_get_resource();
  config.page.root = testing::kTestPageRoot;
  config.page.origin = {"orbelin", "app"};
  return config;
}

TEST(AppHandle, EmitRefusesPayloadsThatAreNotJson) {
  App app(test_config(), nullptr, nullptr);
  const auto handle = app.handle();
  for (const auto* payload : {"", "{", "{'a':1}", "[1,]", "undefined", "\"\xff\""}) {
    const auto result = handle.emit("dsn:update", payload);
    ASSERT_FALSE(result.has_value()) << payload;
    EXPECT_TRUE(result.error().text.starts_with("payload of event dsn:update is not JSON: "))
        << result.error().text;
  }
}

TEST(AppHandle, EmitWithoutAWindowFails) {
  App app(test_config(), nullptr, nullptr);
  const auto result = app.handle().emit("missions:updated", "null");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text, "the window is closed");
}

TEST(AppHandle, VersionAndStateComeFromTheApplication) {
  auto config = test_config();
  config.version = "0.4.7";
  App app(std::move(config), nullptr, nullptr);
  const auto handle = app.handle();
  EXPECT_EQ(handle.version(), "0.4.7");
  handle.state().manage("service", std::make_shared<int>(7));
  EXPECT_EQ(*app.handle().state().get<int>("service"), 7);
}

}  // namespace
}  // namespace zenvara_app::shell
