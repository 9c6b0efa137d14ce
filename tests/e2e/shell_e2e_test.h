// The fixture of the e2e tests that use the shared self-test program.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "e2e/harness/selftest_app_test.h"
#include "e2e/shell_e2e_environment.h"

namespace zarvi::e2e {

class SharedAppTest : public SelftestAppTest {
 protected:
  void SetUp() override {
    app_ = shared_app();
    if (app_ == nullptr) FAIL() << "the shared self-test program did not start";
    remember_windows();
  }

  // What `body` returned in the window `label`; a failure of the test when it threw.
  nlohmann::json eval(std::string_view body, std::string_view label = "main") {
    Result<nlohmann::json> value = app_->eval(body, label);
    if (!value) {
      ADD_FAILURE() << "script failed: " << value.error() << "\nscript:\n" << body;
      return nullptr;
    }
    return *value;
  }

  nlohmann::json request(nlohmann::json request) {
    Result<nlohmann::json> value = app_->request(request);
    if (!value) {
      ADD_FAILURE() << "request failed: " << value.error() << "\nrequest: " << request.dump();
      return nullptr;
    }
    return *value;
  }
};

}  // namespace zarvi::e2e
