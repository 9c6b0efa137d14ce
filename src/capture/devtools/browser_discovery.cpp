/*
 * Tries fixed paths first and PATH second, and returns the first executable it finds, or an error
 * that lists the paths and names of the search.
 */
#include "capture/devtools/browser_discovery.h"

#include "platform/environment.h"
#include "platform/program_search.h"

namespace zarvi::capture::devtools {

namespace {

std::string joined(std::span<const std::string_view> texts) {
  std::string out;
  for (const std::string_view text : texts) {
    if (!out.empty()) out += ", ";
    out += text;
  }
  return out;
}

}  // namespace

Result<std::filesystem::path> find_browser(const BrowserSearch& search) {
  for (const std::string_view known : search.known_paths) {
    if (platform::is_executable_file(known)) return std::filesystem::path(known);
  }
  if (search.path_variable) {
    // The order of the names outranks the order of PATH: "chromium" in its last folder is taken
    // before "chrome" in its first.
    for (const std::string_view name : search.program_names) {
      if (auto found = platform::find_on_path(name, *search.path_variable)) return *found;
    }
  }
  return fail("no Chromium-family browser found (looked for " + joined(search.known_paths) + " and for " +
              joined(search.program_names) + " on PATH)");
}

Result<std::filesystem::path> find_installed_browser() {
  // The path and name lists keep their defaults from BrowserSearch.
  return find_browser(BrowserSearch{.path_variable = platform::process_environment()("PATH")});
}

}  // namespace zarvi::capture::devtools
