#include "automation/render/slot.h"

#include <cerrno>
#include <cstring>

#include "automation/render/out_path.h"

namespace zarvi::automation::render {

namespace {

constexpr std::string_view kPoisonedAtStart = "the render slot is unavailable";
constexpr std::string_view kPoisonedAtWrite = "render slot unavailable";
constexpr std::string_view kNoActiveJob = "no render job is active";

bool passed(Deadline deadline) { return std::chrono::steady_clock::now() >= deadline; }

// Whether the slot's job is `id` and still takes commands. A completed job has been answered, and
// one past its limit is being answered: nothing that comes later may change what that says.
bool takes_commands(const std::optional<RenderJob>& current, JobId id) {
  return current && current->id == id && !current->completed && !passed(current->deadline);
}

}  // namespace

Result<JobClaim> claim_slot(RenderSlot& slot, std::optional<std::string> out_path, Deadline deadline) {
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
      .deadline = deadline,
      .commands = std::make_shared<base::SerialQueue>(),
      .out_path = std::move(out_path),
      .bytes = std::nullopt,
      .filename = std::nullopt,
      .written = std::nullopt,
      .completed = false,
  };
  return claim;
}

std::shared_ptr<base::SerialQueue> job_commands(RenderSlot& slot, JobId id) {
  auto guard = slot.job.lock(kPoisonedAtWrite);
  if (!guard) return nullptr;
  const std::optional<RenderJob>& current = **guard;
  if (!current || current->id != id) return nullptr;
  return current->commands;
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
  if (!takes_commands(current, id)) return;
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
  std::string out_path;
  Deadline deadline;
  {
    auto guard = slot.job.lock(kPoisonedAtWrite);
    if (!guard) return fail(std::move(guard).error());
    std::optional<RenderJob>& current = **guard;
    if (!takes_commands(current, caller)) return fail(std::string(kNoActiveJob));
    RenderJob& job = *current;
    if (!job.out_path) {
      job.bytes = std::move(bytes);
      job.filename = std::move(filename);
      return {};
    }
    out_path = *job.out_path;
    deadline = job.deadline;
  }

  // Written without the slot's lock, which the end of the job at its limit waits for; the lock is
  // taken again only to put the file in place, so that a cli_done or the limit either comes before
  // that (and the write is refused) or after it (and counts it).
  std::optional<std::string> refused;
  const platform::CommitStep commit = [&](const std::function<int()>& put_in_place) {
    auto guard = slot.job.lock(kPoisonedAtWrite);
    if (!guard) {
      refused = std::move(guard).error();
      return ECANCELED;
    }
    std::optional<RenderJob>& current = **guard;
    if (!takes_commands(current, caller)) {
      refused = std::string(kNoActiveJob);
      return ECANCELED;
    }
    const int error = put_in_place();
    if (error == 0) current->written = outcome::Written{out_path, bytes.size()};
    return error;
  };
  const auto written = write_out_path(out_path, bytes, deadline, commit);
  if (refused) return fail(std::move(*refused));
  if (!written) {
    // A FIFO or device that gave up at the limit: the job ended while its export waited.
    if (written.error().error == ETIMEDOUT && passed(deadline)) return fail(std::string(kNoActiveJob));
    return fail("could not write " + out_path + ": " + base::whole_file_error_text(written.error()));
  }
  return {};
}

void cli_done(RenderSlot& slot, JobId caller) {
  RenderOutcome finished;
  {
    auto guard = slot.job.lock(kPoisonedAtStart);
    if (!guard) return;
    std::optional<RenderJob>& current = **guard;
    if (!takes_commands(current, caller)) return;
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
