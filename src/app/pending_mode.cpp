/*
 * Picks a fixed message for the mode, writes it to standard error and returns exit code 1; the
 * context is taken by value but not used.
 */
#include "app/pending_mode.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace zarvi::app {

namespace {

std::string_view pending_line(PendingMode mode) {
  switch (mode) {
    case PendingMode::DesktopWindow:
      return "zarvi: this build cannot open the desktop window yet\n";
    case PendingMode::RenderServer:
      return "zarvi: this build cannot run the render server yet\n";
    case PendingMode::ToolJob:
      return "zarvi: this build cannot run tool jobs yet\n";
  }
  // Each enumerator returns above. A new one needs its own case, since reaching this point is
  // undefined behaviour.
  std::unreachable();
}

}  // namespace

int report_pending_mode(context::Context /*context*/, PendingMode mode) {
  const std::string_view line = pending_line(mode);
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 1;
}

}  // namespace zarvi::app
