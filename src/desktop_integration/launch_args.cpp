/*
 * Sorts launch arguments into desktop events. desktop_handle_launch_args first asks launch_target
 * for a tool, then walks the list once more, queuing links as they are and sending the rest
 * through announced_file, which checks that they name a file and settles the path. The show
 * callback comes last, when the events are already queued.
 */
#include "desktop_integration/launch_args.h"

#include <string_view>
#include <system_error>

namespace zarvi::desktop_integration {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOpenWith = "--open-with=";
constexpr std::string_view kSearchProvider = "--search-provider";
constexpr std::string_view kLinkPrefix = "zarvi://";

// The file an argument names, in the form the page will see and read it by.
std::optional<fs::path> announced_file(const std::string& arg, const fs::path& working_folder) {
  fs::path path(arg);
  if (path.is_relative()) {
    // Without an absolute base the name would be resolved against this process's own folder and
    // might find a different file.
    if (!working_folder.is_absolute()) return std::nullopt;
    path = working_folder / path;
  }
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  fs::path canonical = fs::canonical(path, error);
  if (error) return path;
  return canonical;
}

}  // namespace

std::optional<UtilityTarget> launch_target(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    if (!std::string_view(arg).starts_with(kOpenWith)) continue;
    // An unknown tool does not end the search: `--open-with=foo` followed by `--open-with=convert`
    // gives convert.
    if (auto target = utility_target_from_name(std::string_view(arg).substr(kOpenWith.size()))) {
      return target;
    }
  }
  return std::nullopt;
}

fs::path process_working_folder() {
  std::error_code error;
  fs::path folder = fs::current_path(error);
  if (error) return {};
  return folder;
}

void desktop_handle_launch_args(DesktopEvents& events, std::span<const std::string> args,
                                const fs::path& working_folder,
                                const std::function<void()>& ensure_tray_and_show) {
  // Looked up before the loop, so a file standing ahead of the option gets the target too.
  const std::optional<UtilityTarget> target = launch_target(args);
  for (const std::string& arg : args) {
    const std::string_view text(arg);
    if (text.starts_with(kOpenWith) || text == kSearchProvider) continue;
    if (text.starts_with(kLinkPrefix)) {
      events.push_event(DesktopEventKind::DeepLink, arg);
      continue;
    }
    const std::optional<fs::path> file = announced_file(arg, working_folder);
    if (!file) continue;
    if (target) {
      events.push_utility_file_event(*file, *target);
    } else {
      events.push_path_event(DesktopEventKind::OpenFile, *file);
    }
  }
  if (ensure_tray_and_show) ensure_tray_and_show();
}

}  // namespace zarvi::desktop_integration
