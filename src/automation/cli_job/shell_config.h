// The shell settings of a job application (command-line tool job, render server): the embedded
// catalog as the application origin, the default window icon, no configured windows (the job
// windows are opened by the job code) and no data folder, so a job leaves no webview data behind.
#pragma once

#include <functional>
#include <memory>

#include "base/result.h"
#include "context/context.h"
#include "shell/access_check.h"
#include "shell/app_builder.h"
#include "shell/plugin.h"

namespace zarvi::automation::cli_job {

// What a job application takes from the start-up: the file-system plugin (its only plugin) and
// the access check of framework commands, both made from the context.
struct JobPlugins {
  std::unique_ptr<shell::Plugin> fs;
  shell::AccessCheck access_check;
};
using JobPluginsFactory = std::function<Result<JobPlugins>(const context::Context&)>;

// Adds the parts to `builder`; an empty factory adds nothing.
[[nodiscard]] Result<void> add_job_plugins(shell::AppBuilder& builder, const context::Context& context,
                                           const JobPluginsFactory& factory);

[[nodiscard]] shell::AppConfig job_shell_config(const context::Context& context);

}  // namespace zarvi::automation::cli_job
