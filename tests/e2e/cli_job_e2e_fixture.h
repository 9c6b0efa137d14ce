// The fixture of the tool-job e2e tests: one Xvfb for the whole test program, and jobs run on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "e2e/cli_job_run.h"
#include "e2e/harness/xvfb_server.h"

namespace zarvi::e2e {

class CliJobE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto display = XvfbServer::start(job_runs_root() / "xvfb.log");
    if (display) display_ = std::move(*display).release();
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(display_, nullptr) << "Xvfb did not start"; }

  static JobRun run(JobSpec spec) { return run_job(*display_, spec); }

  inline static XvfbServer* display_ = nullptr;
};

}  // namespace zarvi::e2e
