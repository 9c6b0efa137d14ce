#include "automation/render/run_job.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace zarvi::automation {
namespace {

// Stands in for the webview application: the "page" runs synchronously inside start().
class FakeHost : public RenderJobHost {
 public:
  explicit FakeHost(RenderSlot& slot) : slot_(slot) {}

  std::function<void(RenderSlot&, const RenderJobStart&)> page;
  std::optional<std::string> refuse_start;

  Result<void> start(const RenderJobStart& job) override {
    if (refuse_start) return fail(*refuse_start);
    started.push_back(job);
    open.insert(job.id);
    if (page) page(slot_, job);
    return {};
  }
  void close(RenderJobId job) override {
    closed.push_back(job);
    open.erase(job);
  }
  bool is_open(RenderJobId job) override { return open.contains(job); }

  std::vector<RenderJobStart> started;
  std::vector<RenderJobId> closed;
  std::set<RenderJobId> open;

 private:
  RenderSlot& slot_;
};

RunRequest request(std::optional<std::string> output = std::nullopt) {
  return {.tool_id = "qr-code", .query = "export=1", .output = std::move(output), .to_stdout = false};
}

TEST(RenderRunJob, RunsTheJobInItsWindowAndFreesTheSlot) {
  RenderSlot slot;
  FakeHost host(slot);
  host.page = [](RenderSlot& s, const RenderJobStart& job) {
    ASSERT_TRUE(render_server::cli_write(s, job.id, "png bytes", "qr.png"));
    render_server::cli_done(s, job.id);
  };
  EXPECT_EQ(render_run_job(slot, host, request(), 90), RenderOutcome(outcome::Bytes{"png bytes", "qr.png"}));
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0].request, request());
  EXPECT_EQ(host.closed, std::vector<RenderJobId>{host.started[0].id});
  EXPECT_TRUE(host.open.empty());

  // The slot is free again: the next job runs, under a new id.
  EXPECT_EQ(render_run_job(slot, host, request(), 90), RenderOutcome(outcome::Bytes{"png bytes", "qr.png"}));
  ASSERT_EQ(host.started.size(), 2u);
  EXPECT_NE(host.started[0].id, host.started[1].id);
}

TEST(RenderRunJob, ReportsEveryWayAJobFails) {
  struct Case {
    std::function<void(RenderSlot&, const RenderJobStart&)> page;
    std::optional<std::string> refuse_start;
    std::string message;
  };
  const Case cases[] = {
      {[](RenderSlot& s, const RenderJobStart& job) { render_server::cli_fail(s, job.id, "bad input"); },
       std::nullopt, "bad input"},
      {[](RenderSlot& s, const RenderJobStart& job) { render_window_failed(s, job.id, "no display"); },
       std::nullopt, "could not open the render window: no display"},
      {nullptr, "the event loop is gone", "could not reach the main thread: the event loop is gone"},
      {nullptr, std::nullopt, render_timeout_message(1)},
  };
  for (const Case& c : cases) {
    RenderSlot slot;
    FakeHost host(slot);
    host.page = c.page;
    host.refuse_start = c.refuse_start;
    EXPECT_EQ(render_run_job(slot, host, request(), 1), RenderOutcome(outcome::Failed{c.message}));
    EXPECT_TRUE(host.open.empty());
    EXPECT_TRUE(render_claim_slot(slot, std::nullopt)) << "the slot stays taken after: " << c.message;
  }
  EXPECT_EQ(render_timeout_message(2),
            "the render did not finish within 2s. Set ZARVI_RENDER_IDLE aside and raise ZARVI_CLI_TIMEOUT to give it longer.");
}

TEST(RenderRunJob, ABusySlotStartsNothing) {
  RenderSlot slot;
  FakeHost host(slot);
  ASSERT_TRUE(render_claim_slot(slot, std::nullopt));
  EXPECT_EQ(render_run_job(slot, host, request(), 90),
            RenderOutcome(outcome::Failed{"another render is already running"}));
  EXPECT_TRUE(host.started.empty());
}

TEST(RenderRunJob, AnOutcomeFromAnotherThreadEndsTheWait) {
  RenderSlot slot;
  FakeHost host(slot);
  std::thread page;
  host.page = [&page](RenderSlot& s, const RenderJobStart& job) {
    page = std::thread([&s, id = job.id] {
      ASSERT_TRUE(render_server::cli_write(s, id, "late but in time", std::nullopt));
      render_server::cli_done(s, id);
    });
  };
  // A limit too large for a deadline waits for the outcome.
  EXPECT_EQ(render_run_job(slot, host, request(), UINT64_MAX),
            RenderOutcome(outcome::Bytes{"late but in time", std::nullopt}));
  page.join();
}

}  // namespace
}  // namespace zarvi::automation
