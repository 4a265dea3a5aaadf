/*
 * Checks that AppState finds objects by key and type together, keeps the first registration and
 * serves concurrent readers.
 */
#include "shell/app_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zenvara_app::shell {
namespace {

struct Service {
  int answer = 42;
};

TEST(AppState, FindsWhatWasRegisteredUnderItsKeyAndType) {
  AppState state;
  EXPECT_EQ(state.get<Service>("service"), nullptr);
  auto service = std::make_shared<Service>();
  EXPECT_TRUE(state.manage("service", service));
  EXPECT_EQ(state.get<Service>("service"), service);
  // The key is taken, but by a Service, so asking for another type gives null instead of a miscast
  // pointer.
  EXPECT_EQ(state.get<std::string>("service"), nullptr);
  EXPECT_EQ(state.get<Service>("other"), nullptr);
}

TEST(AppState, AKeyIsNeverReplaced) {
  AppState state;
  auto first = std::make_shared<Service>();
  EXPECT_TRUE(state.manage("service", first));
  EXPECT_FALSE(state.manage("service", std::make_shared<Service>()));
  // Shared pointers compare by address, so this proves the first object was kept, though both
  // would answer 42.
  EXPECT_EQ(state.get<Service>("service"), first);
}

TEST(AppState, ReadersOnOtherThreadsSeeTheRegisteredObject) {
  AppState state;
  state.manage("service", std::make_shared<Service>());
  std::vector<std::thread> readers;
  std::atomic<int> seen{0};
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      for (int j = 0; j < 1000; ++j) seen += state.get<Service>("service")->answer == 42 ? 1 : 0;
    });
  }
  for (auto& reader : readers) reader.join();
  // Four readers with 1000 lookups each add up to 4000; one wrong answer would leave the sum
  // short.
  EXPECT_EQ(seen.load(), 4000);
}

}  // namespace
}  // namespace zenvara_app::shell
