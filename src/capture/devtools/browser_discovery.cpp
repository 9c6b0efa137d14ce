#include "capture/devtools/browser_discovery.h"

#include <unistd.h>

#include <system_error>

#include "platform/environment.h"

namespace zarvi::capture::devtools {

namespace {

bool is_executable_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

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
    if (is_executable_file(known)) return std::filesystem::path(known);
  }
  if (search.path_variable) {
    for (const std::string_view name : search.program_names) {
      std::string_view rest = *search.path_variable;
      while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // An empty entry is the working folder for a shell; a browser is never looked up there.
        if (!folder.empty() && folder.front() == '/') {
          const std::filesystem::path candidate = std::filesystem::path(folder) / name;
          if (is_executable_file(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
      }
    }
  }
  return fail("no Chromium-family browser found (looked for " + joined(search.known_paths) + " and for " +
              joined(search.program_names) + " on PATH)");
}

Result<std::filesystem::path> find_installed_browser() {
  return find_browser(BrowserSearch{.path_variable = platform::process_environment()("PATH")});
}

}  // namespace zarvi::capture::devtools
