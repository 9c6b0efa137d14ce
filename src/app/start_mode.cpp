#include "app/start_mode.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "app/export_tools.h"
#include "app/pending_mode.h"
#include "app/usage_text.h"
#include "app/version_text.h"
#include "automation/forward.h"

namespace zarvi::app {

namespace {

namespace mode = automation::mode;

constexpr int kUsageErrorExitCode = 64;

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
  write_to(stderr, "zarvi: " + message + "\n\n");
  write_to(stdout, usage_text());
  return kUsageErrorExitCode;
}

}  // namespace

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
          [&](mode::Gui&) {
            return report_pending_mode(build_context(), PendingMode::DesktopWindow);
          },
          [&](mode::SearchProvider&) {
            return report_pending_mode(build_context(), PendingMode::DesktopWindow);
          },
          [&](mode::RenderServer&) {
            return report_pending_mode(build_context(), PendingMode::RenderServer);
          },
          [&](mode::Forward& forward) -> int {
            automation::cli_forward_to_sidecar(build_context(), forward.args);
          },
          [&](mode::ExportRoot& request) -> int {
            export_bundled_tools_to(build_context(), request.folder);
          },
          [&](mode::Run&) {
            return report_pending_mode(build_context(), PendingMode::ToolJob);
          },
      },
      launch);
}

}  // namespace zarvi::app
