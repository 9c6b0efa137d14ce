// One render job from start to end, on the server thread: claim the slot, have the window opened,
// wait for the page's outcome within the job time limit, have the window destroyed, free the slot.
#pragma once

#include <chrono>
#include <cstdint>

#include "automation/launch_mode.h"
#include "automation/render/job_host.h"
#include "automation/render/outcome.h"
#include "automation/render/slot.h"

namespace zarvi::automation::render {

// How long the job waits for its window to go, and how often it looks.
inline constexpr std::chrono::milliseconds kWindowCloseWait{5000};
inline constexpr std::chrono::milliseconds kWindowCloseLook{25};

// Blocks until the job has ended: at most `limit_secs` plus the wait for the window to close.
[[nodiscard]] RenderOutcome run_job(RenderSlot& slot, JobHost& host,
                                    const RunRequest& request, std::uint64_t limit_secs);

// "the render did not finish within {n}s. …"
[[nodiscard]] std::string timeout_message(std::uint64_t limit_secs);

}  // namespace zarvi::automation::render
