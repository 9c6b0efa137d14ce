#include "automation/render/run_job.h"

#include <thread>

namespace zarvi::automation {

namespace {

void wait_for_window_to_go(RenderJobHost& host, RenderJobId id) {
  const auto deadline = std::chrono::steady_clock::now() + kRenderWindowCloseWait;
  while (host.is_open(id) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kRenderWindowCloseLook);
  }
}

}  // namespace

std::string render_timeout_message(std::uint64_t limit_secs) {
  return "the render did not finish within " + std::to_string(limit_secs) +
         "s. Set ZARVI_RENDER_IDLE aside and raise ZARVI_CLI_TIMEOUT to give it longer.";
}

RenderOutcome render_run_job(RenderSlot& slot, RenderJobHost& host, const RunRequest& request,
                             std::uint64_t limit_secs) {
  auto claim = render_claim_slot(slot, request.output);
  if (!claim) return outcome::Failed{std::move(claim).error()};
  const RenderJobId id = claim->id;

  if (auto started = host.start(RenderJobStart{id, request}); !started) {
    render_release_slot(slot, id);
    return outcome::Failed{"could not reach the main thread: " + started.error()};
  }

  std::optional<RenderOutcome> result = claim->completion->wait_for(limit_secs);
  RenderOutcome finished =
      result ? std::move(*result) : RenderOutcome(outcome::Failed{render_timeout_message(limit_secs)});

  host.close(id);
  wait_for_window_to_go(host, id);
  render_release_slot(slot, id);
  return finished;
}

}  // namespace zarvi::automation
