#include "app/gui_launch_args.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "desktop_integration/desktop_events.h"
#include "desktop_integration/launch_args.h"

namespace zarvi::app {

void desktop_ensure_tray_and_show(shell::App& app) {
  std::optional<shell::Window> window = app.first_window();
  if (!window) return;
  if (const Result<void> shown = window->focus(); !shown) {
    std::fprintf(stderr, "[desktop] could not show the window: %s\n", shown.error().c_str());
  }
}

void gui_handle_launch_args(shell::App& app, std::span<const std::string> args,
                            const std::filesystem::path& working_folder) {
  desktop_integration::desktop_handle_launch_args(app.state<desktop_integration::DesktopEvents>(), args,
                                                  working_folder, [&app] { desktop_ensure_tray_and_show(app); });
}

std::vector<std::string> process_command_line() {
  // The kernel's copy of argv: NUL-terminated arguments, the program path first.
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    const std::size_t stop = end == std::string::npos ? all.size() : end;
    args.emplace_back(all, start, stop - start);
    start = stop + 1;
  }
  return args;
}

}  // namespace zarvi::app
