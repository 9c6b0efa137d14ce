/*
 * Runs a job on the calling thread, which blocks until an outcome arrives through the channel that
 * claim_slot handed out or the deadline passes. Once the claim succeeds, each return path releases
 * the slot.
 */
#include "automation/render/run_job.h"

#include <thread>

namespace zarvi::automation::render {

namespace {

void wait_for_window_to_go(JobHost& host, JobId id) {
  const auto deadline = std::chrono::steady_clock::now() + kWindowCloseWait;
  while (host.is_open(id) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kWindowCloseLook);
  }
}

}  // namespace

std::string timeout_message(std::uint64_t limit_secs) {
  return "the render did not finish within " + std::to_string(limit_secs) +
         "s. Set ZARVI_RENDER_IDLE aside and raise ZARVI_CLI_TIMEOUT to give it longer.";
}

RenderOutcome run_job(RenderSlot& slot, JobHost& host, const RunRequest& request,
                      std::uint64_t limit_secs) {
  // One deadline for the wait and for the slot: from then on the job takes nothing from its page.
  const Deadline deadline = deadline_after(limit_secs);
  auto claim = claim_slot(slot, request.output, deadline);
  if (!claim) return outcome::Failed{std::move(claim).error()};
  const JobId id = claim->id;

  if (auto started = host.start(JobStart{id, request}); !started) {
    // No window to wait for here, but a slot left claimed would answer later requests with
    // "another render is already running".
    release_slot(slot, id);
    return outcome::Failed{"could not reach the main thread: " + started.error()};
  }

  std::optional<RenderOutcome> result = claim->completion->wait_until(deadline);
  RenderOutcome finished =
      result ? std::move(*result) : RenderOutcome(outcome::Failed{timeout_message(limit_secs)});

  // The window goes first and the slot last, so the next job is not claimed beside the old window.
  // The wait ends after 5 s even if the window stays.
  host.close(id);
  wait_for_window_to_go(host, id);
  release_slot(slot, id);
  return finished;
}

}  // namespace zarvi::automation::render
