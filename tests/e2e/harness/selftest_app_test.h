// The base fixture of tests that drive a self-test program shared by the whole test binary: each
// test finds the windows the one before it found, whatever that one's assertions did.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness/selftest_app.h"

namespace zarvi::e2e {

class SelftestAppTest : public ::testing::Test {
 protected:
  // For SetUp of the fixtures below, once app_ is set.
  void remember_windows() {
    Result<std::vector<std::string>> windows = app_->window_labels();
    ASSERT_TRUE(windows.has_value()) << windows.error();
    windows_before_ = std::move(*windows);
  }

  void TearDown() override {
    if (app_ == nullptr || windows_before_.empty()) return;
    const Result<void> closed = app_->destroy_windows_except(windows_before_);
    EXPECT_TRUE(closed.has_value()) << "could not close the test's windows: " << closed.error();
  }

  SelftestApp* app_ = nullptr;

 private:
  std::vector<std::string> windows_before_;
};

}  // namespace zarvi::e2e
