/*
 * Turns the parsed launch mode into the work of the process by visiting the variant with one
 * lambda per mode. Help, version and usage errors write their text and return a code, the two
 * graphical modes return what run_gui gives, and the rest hand a fresh context to their own
 * runner.
 */
#include "app/start_mode.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "app/access_check_for.h"
#include "context/export_tools.h"
#include "app/gui_run.h"
#include "app/plugin_options.h"
#include "app/usage_text.h"
#include "app/version_text.h"
#include "automation/cli_job/app.h"
#include "automation/forward.h"
#include "automation/render/app.h"

namespace zarvi::app {

namespace {

namespace mode = automation::mode;

constexpr int kUsageErrorExitCode = 64;

// Joins the lambdas' call operators in one object, so std::visit picks the branch by the type of
// the mode. A mode added to the variant without a branch here does not compile.
template <class... Branches>
struct Overloaded : Branches... {
  using Branches::operator()...;
};

void write_to(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The message keeps the bytes of the argument it quotes.
int report_usage_error(const std::string& message) {
  // The message goes to stderr and the help to stdout, so redirecting one keeps the other apart.
  // write_to flushes, which keeps this order when both reach the same terminal.
  write_to(stderr, "zarvi: " + message + "\n\n");
  write_to(stdout, usage_text());
  return kUsageErrorExitCode;
}

// The job applications' only plugin and their access check.
Result<automation::cli_job::JobPlugins> job_plugins_for(const context::Context& context) {
  return automation::cli_job::JobPlugins{.fs = ZARVI_TRY(fs_plugin_for(context)), .access_check = access_check_for(context)};
}

}  // namespace

// `launch` is a copy, so the Run branch may move its request out. The branches without a return
// statement need a callee that never comes back, as cli_job::run is declared.
int start_mode(automation::LaunchMode launch, const ContextFactory& build_context) {
  // Help, version and usage errors need no context; every other mode starts by building it.
  return std::visit(
      Overloaded{
          [](mode::Help&) {
            write_to(stdout, usage_text());
            return 0;
          },
          [](mode::Version&) {
            write_to(stdout, kVersionText);
            return 0;
          },
          [](mode::UsageError& error) { return report_usage_error(error.message); },
          [&](mode::Gui&) { return run_gui(build_context()); },
          [&](mode::SearchProvider&) { return run_gui(build_context()); },
          [&](mode::RenderServer&) -> int { automation::render::run_server(build_context(), job_plugins_for); },
          [&](mode::Forward& forward) -> int {
            automation::cli_forward_to_sidecar(build_context(), forward.args);
          },
          [&](mode::ExportRoot& request) -> int {
            context::export_bundled_tools_to(build_context(), request.folder);
          },
          [&](mode::Run& run) -> int {
            automation::cli_job::run(build_context(), std::move(run.request), job_plugins_for);
          },
      },
      launch);
}

}  // namespace zarvi::app
