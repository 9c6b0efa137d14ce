/*
 * Decides from a clicked item's id what happens: the exports item opens a folder, and other known
 * ids become a short script run in the first window. Unknown ids and failures end quietly.
 */
#include "app/menu_event.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "app/menu_build.h"
#include "platform/default_handler.h"
#include "platform/known_folders.h"

namespace zarvi::app {

namespace {

std::string js_string(std::string_view text) {
  // JSON quoting keeps quotes and backslashes in an id inside the string literal. Invalid UTF-8 is
  // replaced, where the default handler would throw.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An optional sign and at least one digit, nothing else, within the signed 32-bit range.
std::optional<std::int32_t> zoom_step(std::string_view text) {
  bool negative = false;
  // The sign is taken off first because std::from_chars accepts no leading plus. "+1" gives 1,
  // while "-+1" fails the digit check below.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Read with its sign so that -2147483648 fits.
  const std::string signed_text = (negative ? "-" : "") + std::string(text);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  // Catches values out of range, such as 2147483648.
  if (error != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
  return value;
}

void open_exports_folder() {
  const Result<std::filesystem::path> folder = exports_folder();
  if (!folder) return;
  // A failure to create the folder is ignored, and opening it is tried all the same.
  std::error_code ignored;
  std::filesystem::create_directories(*folder, ignored);
  std::ignore = platform::open_with_default_handler(folder->string());
}

}  // namespace

std::optional<std::string> menu_hook_script(std::string_view id) {
  if (id.starts_with("zarvi:")) {
    // The `&&` makes the script do nothing while the page has not defined its hook. "zarvi:#/p/7"
    // becomes open("#/p/7").
    return "window.__zarviMenu&&window.__zarviMenu.open(" + js_string(id.substr(6)) + ")";
  }
  if (id.starts_with("zarvi-theme:")) {
    return "window.__zarviMenu&&window.__zarviMenu.setTheme(" + js_string(id.substr(12)) + ")";
  }
  if (id.starts_with("zarvi-zoom:")) {
    // The offset is the prefix's length, so "zarvi-zoom:-1" leaves "-1"; the other two branches
    // cut their prefixes the same way.
    const std::optional<std::int32_t> step = zoom_step(id.substr(11));
    if (!step) return std::nullopt;
    return "window.__zarviZoom&&window.__zarviZoom.step(" + std::to_string(*step) + ")";
  }
  return std::nullopt;
}

Result<std::filesystem::path> exports_folder() { return ZARVI_TRY(platform::downloads_dir()) / "Zarvi"; }

void menu_on_event(shell::App& app, const shell::MenuEvent& event) {
  if (event.id == kOpenExportsId) return open_exports_folder();
  const std::optional<std::string> script = menu_hook_script(event.id);
  if (!script) return;
  std::optional<shell::Window> first = app.first_window();
  if (first) std::ignore = first->eval(*script);
}

}  // namespace zarvi::app
