// What the two job applications (the command-line tool job and the render server) share of their
// dispatchers: the page's job commands and how their arguments are read, the three web commands
// they run as tasks, and the order of the checks (the name first, then the caller). Each
// application brings its own caller check and its own ending of a job: the tool job ends the
// process, the render server completes its job slot.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/caller.h"
#include "shell/command_handler.h"
#include "shell/command_row.h"
#include "shell/invocation.h"
#include "shell/responder.h"

namespace zarvi::automation {

inline constexpr std::string_view kJobWindowOnlyMessage = "Job commands belong to the job window";

// The page's export: its bytes and the file name it asks for.
struct JobExport {
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> filename;
};

// One job application's side of the dispatch. The caller check runs before anything else of an
// admitted name; the three endings run for a caller it admitted.
struct JobApplication {
  Result<void> (*admit)(shell::App& app, const shell::Caller& caller);
  // cli_write: answered through `answer`, at once or later (the responder may be moved away).
  void (*write)(shell::App& app, const shell::Caller& caller, JobExport exported, shell::Responder& answer);
  // cli_done
  Result<void> (*done)(shell::App& app, const shell::Caller& caller);
  // cli_fail
  Result<void> (*fail)(shell::App& app, const shell::Caller& caller, std::string message);
};

// The entries of the web commands a job page may call; each runs as a task on the runtime.
void remote_fetch_entry(shell::App& app, shell::Invocation& call);
void capture_page_entry(shell::App& app, shell::Invocation& call);
void capture_page_pdf_entry(shell::App& app, shell::Invocation& call);

inline constexpr shell::CommandRow kRemoteFetchRow{
    .name = "remote_fetch", .runs = shell::Runs::Task, .entry = remote_fetch_entry};
inline constexpr shell::CommandRow kCapturePageRow{
    .name = "capture_page", .runs = shell::Runs::Task, .entry = capture_page_entry};
inline constexpr shell::CommandRow kCapturePagePdfRow{
    .name = "capture_page_pdf", .runs = shell::Runs::Task, .entry = capture_page_pdf_entry};

// The job applications route no other web command (no site fetch, no sign-in).
inline constexpr std::array kJobTaskRows{kRemoteFetchRow, kCapturePageRow, kCapturePagePdfRow};

inline constexpr std::array<std::string_view, 4> kJobCommandNames{"cli_log", "cli_done", "cli_fail", "cli_write"};

// The commands a job dispatcher runs inside itself.
[[nodiscard]] bool is_job_command(std::string_view command) noexcept;
// The commands a job dispatcher starts as tasks on the runtime, answered when their work ends.
[[nodiscard]] bool is_job_task_command(std::string_view command) noexcept;

// The job dispatcher: a name that is neither a job command nor a task row is left to the shell;
// any other call from a caller `application` refuses gets the refusal; the rest run.
[[nodiscard]] shell::Handled dispatch_job_call(shell::App& app, shell::Invocation& call,
                                               const JobApplication& application);

}  // namespace zarvi::automation
