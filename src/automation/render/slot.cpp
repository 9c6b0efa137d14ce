#include "automation/render/slot.h"

#include <cstring>

#include "platform/atomic_file.h"

namespace zarvi::automation::render {

namespace {

constexpr std::string_view kPoisonedAtStart = "the render slot is unavailable";
constexpr std::string_view kPoisonedAtWrite = "render slot unavailable";

}  // namespace

Result<JobClaim> claim_slot(RenderSlot& slot, std::optional<std::string> out_path) {
  auto guard = slot.job.lock(kPoisonedAtStart);
  if (!guard) return fail(std::move(guard).error());
  std::optional<RenderJob>& current = **guard;
  if (current) return fail("another render is already running");

  JobClaim claim{
      .id = slot.last_id.fetch_add(1, std::memory_order_relaxed) + 1,
      .completion = std::make_shared<OutcomeChannel>(),
  };
  current = RenderJob{
      .id = claim.id,
      .completion = claim.completion,
      .out_path = std::move(out_path),
      .bytes = std::nullopt,
      .filename = std::nullopt,
      .written = std::nullopt,
      .completed = false,
  };
  return claim;
}

void release_slot(RenderSlot& slot, JobId id) {
  auto guard = slot.job.lock(kPoisonedAtStart);
  if (!guard) return;
  std::optional<RenderJob>& current = **guard;
  if (current && current->id == id) current.reset();
}

void slot_complete(RenderSlot& slot, JobId id, RenderOutcome outcome) {
  auto guard = slot.job.lock(kPoisonedAtStart);
  if (!guard) return;
  std::optional<RenderJob>& current = **guard;
  if (!current || current->id != id || current->completed) return;
  RenderJob& job = *current;
  job.completed = true;
  job.completion->send(std::move(outcome));
}

void window_failed(RenderSlot& slot, JobId id, std::string_view shell_error) {
  slot_complete(slot, id,
                outcome::Failed{"could not open the render window: " + std::string(shell_error)});
}

Result<void> hand_over_export(RenderSlot& slot, JobId caller, std::string bytes,
                              std::optional<std::string> filename) {
  auto guard = slot.job.lock(kPoisonedAtWrite);
  if (!guard) return fail(std::move(guard).error());
  std::optional<RenderJob>& current = **guard;
  // A completed job has been answered: nothing it hands over later may change what that said.
  if (!current || current->id != caller || current->completed) return fail("no render job is active");
  RenderJob& job = *current;

  if (!job.out_path) {
    job.bytes = std::move(bytes);
    job.filename = std::move(filename);
    return {};
  }
  // The file is written under the slot's lock, so a cli_done cannot overtake the write.
  if (auto written = platform::write_file_atomically(*job.out_path, bytes, platform::kUserNamedFile); !written) {
    return fail("could not write " + *job.out_path + ": " + base::whole_file_error_text(written.error()));
  }
  job.written = outcome::Written{*job.out_path, bytes.size()};
  return {};
}

void cli_done(RenderSlot& slot, JobId caller) {
  RenderOutcome finished;
  {
    auto guard = slot.job.lock(kPoisonedAtStart);
    if (!guard) return;
    std::optional<RenderJob>& current = **guard;
    if (!current || current->id != caller) return;
    RenderJob& job = *current;
    std::optional<outcome::Written> written = std::exchange(job.written, std::nullopt);
    std::optional<std::string> bytes = std::exchange(job.bytes, std::nullopt);
    if (written) {
      finished = std::move(*written);
    } else if (!bytes) {
      finished = outcome::Failed{"the render finished without producing any bytes"};
    } else {
      finished = outcome::Bytes{std::move(*bytes), std::exchange(job.filename, std::nullopt)};
    }
  }
  // Completed under a lock of its own: a cli_fail that came in between wins, as it came first.
  slot_complete(slot, caller, std::move(finished));
}

void cli_fail(RenderSlot& slot, JobId caller, std::string message) {
  slot_complete(slot, caller, outcome::Failed{std::move(message)});
}

}  // namespace zarvi::automation::render
