// The render server's single job slot and what the page's job commands do to it. At most one
// render job exists at a time; its outcome travels to the waiting server thread through the
// job's own channel, never through the slot.
//
// Each job has an id, and every job command names the job of the window it came from: a late
// call from the window of an earlier job cannot complete or feed the current one. A job takes
// the page's commands until it is completed or its time limit passes, whichever comes first.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "automation/render/outcome.h"
#include "base/poisonable.h"
#include "base/result.h"
#include "base/serial_queue.h"

namespace zarvi::automation::render {

using JobId = std::uint64_t;

struct RenderJob {
  JobId id = 0;
  std::shared_ptr<OutcomeChannel> completion;
  Deadline deadline = Deadline::max();           // the job's time limit
  // The page's job commands, one at a time in the order they came, away from the main thread.
  std::shared_ptr<base::SerialQueue> commands = std::make_shared<base::SerialQueue>();
  std::optional<std::string> out_path;           // the run request's output
  std::optional<std::string> bytes;              // from the last cli_write without an out path
  std::optional<std::string> filename;           // the file name proposed with those bytes
  std::optional<outcome::Written> written;       // the last successful write to the out path
  bool completed = false;                        // an outcome was sent; later ones are dropped
};

// Managed state of the render application; registered empty.
struct RenderSlot {
  base::Poisonable<std::optional<RenderJob>> job;
  std::atomic<JobId> last_id{0};
};

// A claimed slot: the job's id and the receiving end of its outcome channel.
struct JobClaim {
  JobId id = 0;
  std::shared_ptr<OutcomeChannel> completion;
};

// Puts a new job in the slot, with its time limit. Fails with "the render slot is unavailable"
// (poisoned) or "another render is already running".
[[nodiscard]] Result<JobClaim> claim_slot(RenderSlot& slot, std::optional<std::string> out_path,
                                          Deadline deadline = Deadline::max());

// The command queue of job `id`; null when the slot holds another job (or none) or is poisoned.
[[nodiscard]] std::shared_ptr<base::SerialQueue> job_commands(RenderSlot& slot, JobId id);

// Empties the slot if it still holds job `id`. A poisoned slot stays as it is.
void release_slot(RenderSlot& slot, JobId id);

// Completes job `id` with `outcome` unless the slot holds another job (or none), the job is
// already completed or past its limit, or the slot is poisoned; then the outcome is dropped.
// Never empties the slot.
void slot_complete(RenderSlot& slot, JobId id, RenderOutcome outcome);

// The job's window could not be opened: completes it at once with the shell's error.
void window_failed(RenderSlot& slot, JobId id, std::string_view shell_error);

// The job commands of the render application, for a call from the window of job `caller`.
// Keeps the export for the reply, or writes it to the job's out path (write_out_path) without
// holding the slot's lock. A job that is completed or past its limit takes nothing: a write still
// under way then is not put in place (a regular file keeps what it had), and a FIFO or device
// write gives up. Errors: "render slot unavailable", "no render job is active" (also for a job
// that ended before its write could count), "could not write {path}: {error}".
[[nodiscard]] Result<void> hand_over_export(RenderSlot& slot, JobId caller, std::string bytes,
                                            std::optional<std::string> filename);

// Completes the job with what cli_write collected: the written file, else the bytes, else
// "the render finished without producing any bytes".
void cli_done(RenderSlot& slot, JobId caller);

// Completes the job with the page's message.
void cli_fail(RenderSlot& slot, JobId caller, std::string message);

}  // namespace zarvi::automation::render
