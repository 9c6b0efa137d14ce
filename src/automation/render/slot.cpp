#include "automation/render/slot.h"

#include "base/file_write.h"

namespace zarvi::automation {

namespace {

constexpr std::string_view kPoisonedAtStart = "the render slot is unavailable";
constexpr std::string_view kPoisonedAtWrite = "render slot unavailable";

}  // namespace

Result<RenderJobClaim> render_claim_slot(RenderSlot& slot, std::optional<std::string> out_path) {
  auto guard = slot.job.lock(kPoisonedAtStart);
  if (!guard) return fail(std::move(guard).error());
  std::optional<RenderJob>& current = **guard;
  if (current) return fail("another render is already running");

  RenderJobClaim claim{
      .id = slot.last_id.fetch_add(1, std::memory_order_relaxed) + 1,
      .completion = std::make_shared<RenderOutcomeChannel>(),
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

void render_release_slot(RenderSlot& slot, RenderJobId id) {
  auto guard = slot.job.lock(kPoisonedAtStart);
  if (!guard) return;
  std::optional<RenderJob>& current = **guard;
  if (current && current->id == id) current.reset();
}

void render_slot_complete(RenderSlot& slot, RenderJobId id, RenderOutcome outcome) {
  auto guard = slot.job.lock(kPoisonedAtStart);
  if (!guard) return;
  std::optional<RenderJob>& current = **guard;
  if (!current || current->id != id || current->completed) return;
  RenderJob& job = *current;
  job.completed = true;
  job.completion->send(std::move(outcome));
}

void render_window_failed(RenderSlot& slot, RenderJobId id, std::string_view shell_error) {
  render_slot_complete(slot, id,
                       outcome::Failed{"could not open the render window: " + std::string(shell_error)});
}

namespace render_server {

Result<void> cli_write(RenderSlot& slot, RenderJobId caller, std::string bytes,
                       std::optional<std::string> filename) {
  auto guard = slot.job.lock(kPoisonedAtWrite);
  if (!guard) return fail(std::move(guard).error());
  std::optional<RenderJob>& current = **guard;
  if (!current || current->id != caller) return fail("no render job is active");
  RenderJob& job = *current;

  if (!job.out_path) {
    job.bytes = std::move(bytes);
    job.filename = std::move(filename);
    return {};
  }
  // The file is written under the slot's lock, so a cli_done cannot overtake the write.
  if (auto written = base::write_whole_file(*job.out_path, bytes); !written) {
    return fail("could not write " + *job.out_path + ": " + written.error());
  }
  job.written = outcome::Written{*job.out_path, bytes.size()};
  return {};
}

void cli_done(RenderSlot& slot, RenderJobId caller) {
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
  render_slot_complete(slot, caller, std::move(finished));
}

void cli_fail(RenderSlot& slot, RenderJobId caller, std::string message) {
  render_slot_complete(slot, caller, outcome::Failed{std::move(message)});
}

}  // namespace render_server

}  // namespace zarvi::automation
