/*
 * Drives run_job with a fake host in place of a real window and compares the outcome it returns. A
 * job claims the slot, is started through the host, gets its outcome from calls the page makes on
 * the slot, and ends with the window closed and the slot free. The page acts inside start() or on
 * its own thread, so an outcome may come before or during the wait. Failures at each stage must
 * also leave the slot free for the next job.
 */
#include "automation/render/run_job.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace zarvi::automation::render {
namespace {

// Stands in for the webview application: the "page" runs synchronously inside start().
class FakeHost : public JobHost {
 public:
  explicit FakeHost(RenderSlot& slot) : slot_(slot) {}

  // Left empty, the page never answers, so the job can end only at its time limit.
  std::function<void(RenderSlot&, const JobStart&)> page;
  // When set, start() fails before it records anything, so the refused job shows up in neither
  // started nor open.
  std::optional<std::string> refuse_start;

  Result<void> start(const JobStart& job) override {
    if (refuse_start) return fail(*refuse_start);
    started.push_back(job);
    // The window counts as open before the page runs, as the page may finish the job at once.
    open.insert(job.id);
    if (page) page(slot_, job);
    return {};
  }
  void close(JobId job) override {
    closed.push_back(job);
    open.erase(job);
  }
  bool is_open(JobId job) override { return open.contains(job); }

  // The two vectors keep the full history, repeats included, while the set holds just the windows
  // open now.
  std::vector<JobStart> started;
  std::vector<JobId> closed;
  std::set<JobId> open;

 private:
  // Only a reference is kept, so the slot has to be declared before the host and outlive it.
  RenderSlot& slot_;
};

RunRequest request(std::optional<std::string> output = std::nullopt) {
  return {.tool_id = "qr-code", .query = "export=1", .output = std::move(output), .to_stdout = false};
}

TEST(RenderRunJob, RunsTheJobInItsWindowAndFreesTheSlot) {
  RenderSlot slot;
  FakeHost host(slot);
  host.page = [](RenderSlot& s, const JobStart& job) {
    // The export goes first: a job that is done without one ends as failed.
    ASSERT_TRUE(hand_over_export(s, job.id, "png bytes", "qr.png"));
    cli_done(s, job.id);
  };
  EXPECT_EQ(run_job(slot, host, request(), 90), RenderOutcome(outcome::Bytes{"png bytes", "qr.png"}));
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0].request, request());
  // Comparing the whole vector shows that the window was closed exactly once.
  EXPECT_EQ(host.closed, std::vector<JobId>{host.started[0].id});
  EXPECT_TRUE(host.open.empty());

  // The slot is free again: the next job runs, under a new id.
  EXPECT_EQ(run_job(slot, host, request(), 90), RenderOutcome(outcome::Bytes{"png bytes", "qr.png"}));
  ASSERT_EQ(host.started.size(), 2u);
  EXPECT_NE(host.started[0].id, host.started[1].id);
}

TEST(RenderRunJob, ReportsEveryWayAJobFails) {
  struct Case {
    std::function<void(RenderSlot&, const JobStart&)> page;
    std::optional<std::string> refuse_start;
    std::string message;
  };
  // A page failure passes through unchanged, while a window failure and a refused start each get
  // their own prefix. The last case has neither a page nor a refusal, so it waits out the full
  // limit of one second.
  const Case cases[] = {
      {[](RenderSlot& s, const JobStart& job) { cli_fail(s, job.id, "bad input"); },
       std::nullopt, "bad input"},
      {[](RenderSlot& s, const JobStart& job) { window_failed(s, job.id, "no display"); },
       std::nullopt, "could not open the render window: no display"},
      {nullptr, "the event loop is gone", "could not reach the main thread: the event loop is gone"},
      {nullptr, std::nullopt, timeout_message(1)},
  };
  for (const Case& c : cases) {
    RenderSlot slot;
    FakeHost host(slot);
    host.page = c.page;
    host.refuse_start = c.refuse_start;
    EXPECT_EQ(run_job(slot, host, request(), 1), RenderOutcome(outcome::Failed{c.message}));
    EXPECT_TRUE(host.open.empty());
    // The claim succeeds only if run_job released the slot. It is never given back, as each case
    // has a slot of its own.
    EXPECT_TRUE(claim_slot(slot, std::nullopt)) << "the slot stays taken after: " << c.message;
  }
  EXPECT_EQ(timeout_message(2),
            "the render did not finish within 2s. Set ZARVI_RENDER_IDLE aside and raise ZARVI_CLI_TIMEOUT to give it longer.");
}

TEST(RenderRunJob, ABusySlotStartsNothing) {
  RenderSlot slot;
  FakeHost host(slot);
  ASSERT_TRUE(claim_slot(slot, std::nullopt));
  EXPECT_EQ(run_job(slot, host, request(), 90),
            RenderOutcome(outcome::Failed{"another render is already running"}));
  EXPECT_TRUE(host.started.empty());
}

TEST(RenderRunJob, AnOutcomeFromAnotherThreadEndsTheWait) {
  RenderSlot slot;
  FakeHost host(slot);
  // Declared outside the callback so that the thread can be joined once run_job has returned.
  std::thread page;
  host.page = [&page](RenderSlot& s, const JobStart& job) {
    // The id is copied because the JobStart reference need not outlast the callback, whereas the
    // slot lives until the end of the test.
    page = std::thread([&s, id = job.id] {
      ASSERT_TRUE(hand_over_export(s, id, "late but in time", std::nullopt));
      cli_done(s, id);
    });
  };
  // A limit too large for a deadline waits for the outcome.
  EXPECT_EQ(run_job(slot, host, request(), UINT64_MAX),
            RenderOutcome(outcome::Bytes{"late but in time", std::nullopt}));
  // run_job may return while the thread is still inside cli_done, so the join must come before the
  // slot goes away. Destroying a thread that is still joinable would end the program.
  page.join();
}

}  // namespace
}  // namespace zarvi::automation::render
