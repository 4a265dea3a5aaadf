#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "shell/app.hpp"
#include "test_support/test_page.hpp"
#include "zenvara_core/json/writer.hpp"

namespace zenvara_app::shell {
namespace {

namespace json = zenvara_core::json;

AppConfig test_config() {
  AppConfig config;
  config.application_id = "app.orbelin.ShellTest";
  config.page.bundle = shell_test_page_get_resource();
  config.page.root = testing::kTestPageRoot;
  config.page.origin = {"orbelin", "app"};
  return config;
}

// What a caller may hand `emit` as a payload.
template <typename Payload>
concept Emittable = requires(const AppHandle& app, Payload payload) { app.emit("dsn:update", std::move(payload)); };

TEST(AppHandle, EmitRefusesPayloadsThatAreNotJson) {
  // Text is emitted only as JSON that the writer made or a checked read let
  // through (json::Text); its tests hold what that read refuses.
  static_assert(Emittable<json::Text>);
  static_assert(!Emittable<std::string> && !Emittable<std::string_view> && !Emittable<const char*>);
  for (const auto* payload : {"", "{", "{'a':1}", "[1,]", "undefined", "\"\xff\""}) {
    EXPECT_FALSE(json::Text::checked(payload).has_value()) << payload;
  }
  // The writer copies the bytes it is given; a GVariant string takes UTF-8 only.
  App app(test_config(), nullptr, nullptr);
  const auto result = app.handle().emit("dsn:update", json::Writer().string("\xff").take_text());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text, "payload of event dsn:update is not UTF-8 text");
}

TEST(AppHandle, EmitWithoutAWindowFails) {
  App app(test_config(), nullptr, nullptr);
  const auto result = app.handle().emit("missions:updated", json::Writer().null().take_text());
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
