#pragma once
// The fixture of the tests that run the data service against the stand-in
// for the outside services: the service's own tests and the app's commands.

#include <memory>

#include <gtest/gtest.h>

#include "standin/standin.hpp"
#include "test_support/service_test_support.hpp"
#include "zenvara_core/runtime/runtime.hpp"
#include "zenvara_core/service/data_service.hpp"

namespace zenvara_core::service::testing {

/// Starts a stand-in before each test, with `settings_` pointing a service at
/// it; a test adjusts them before `make_service`.
class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = standin::Standin::start();
    ASSERT_TRUE(started) << started.error();
    standin_ = std::move(*started);
    settings_ = settings_for(*standin_);
  }

  std::shared_ptr<DataService> make_service() const { return DataService::create(settings_).value(); }

  std::unique_ptr<standin::Standin> standin_;
  ServiceSettings settings_;
  // Declared last: stopped first, while the stand-in still answers the
  // requests in flight. A fixture's own members go before it, so a service
  // it holds, and the tasks parked in it, never outlive the runtime.
  runtime::Runtime runtime_{2};
};

}  // namespace zenvara_core::service::testing
