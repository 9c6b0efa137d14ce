/*
 * Builds the access table from the constant lists below. Each command named in kGrantedToMain
 * becomes one key with one grant, limited to local pages in the main window, and the file-system
 * folders become the "fs" global scope. The names must equal, byte for byte, what a page calls,
 * because AccessAuthority looks keys up as plain text. A pattern that does not compile or a
 * command listed twice ends the process instead of producing a doubtful table.
 */
#include "context/access_table.h"

#include <span>
#include <string_view>

#include "base/terminate_handler.h"

namespace zarvi::context {

namespace {

// The built-in modules get their default sets plus `set_webview_zoom`; notification and updater
// their plugins' default sets; dialog, process and fs only the commands picked below (their default
// sets would add `open`/`message`, `exit`, and reads of the whole config, data, cache and log
// folders). Deep link and window state get nothing.
constexpr std::string_view kApp[] = {
    "bundle_type", "identifier", "name", "register_listener", "remove_listener",
    "shell_version", "supports_multiple_windows", "version",
};
constexpr std::string_view kDialog[] = {"save"};
constexpr std::string_view kEvent[] = {"emit", "emit_to", "listen", "unlisten"};
// These grants only let the commands be called; the folders they may touch come from kFsAllow.
constexpr std::string_view kFs[] = {
    "exists", "mkdir", "open", "read_dir", "read_file",
    "read_text_file", "remove", "write", "write_file", "write_text_file",
};
constexpr std::string_view kImage[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kMenu[] = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
    "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
    "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
    "set_checked", "set_enabled", "set_icon", "set_text", "text",
};
constexpr std::string_view kNotification[] = {
    "batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
    "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
    "register_action_types", "register_listener", "remove_active", "request_permission", "show",
};
constexpr std::string_view kPath[] = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
    "resolve_directory",
};
constexpr std::string_view kProcess[] = {"restart"};
constexpr std::string_view kResources[] = {"close"};
constexpr std::string_view kTray[] = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
    "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
    "set_title", "set_tooltip", "set_visible",
};
constexpr std::string_view kUpdater[] = {"check", "download", "download_and_install", "install"};
constexpr std::string_view kWebview[] = {
    "get_all_webviews", "internal_toggle_devtools", "set_webview_zoom", "webview_position",
    "webview_size",
};
// Queries only: nothing that creates, closes, shows, moves, resizes, focuses or restyles a window.
constexpr std::string_view kWindow[] = {
    "activity_name", "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
    "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
    "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
    "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
    "primary_monitor", "scale_factor", "scene_identifier", "theme", "title",
};

// Views of the constant arrays above, which live as long as the program, so nothing is copied.
struct PluginGrants {
  std::string_view plugin;
  std::span<const std::string_view> commands;
};

// A command list takes effect only through its row here; an array without a row grants nothing.
constexpr PluginGrants kGrantedToMain[] = {
    {"app", kApp},           {"dialog", kDialog},
    {"event", kEvent},       {"fs", kFs},
    {"image", kImage},       {"menu", kMenu},
    {"notification", kNotification}, {"path", kPath},
    {"process", kProcess},   {"resources", kResources},
    {"tray", kTray},         {"updater", kUpdater},
    {"webview", kWebview},   {"window", kWindow},
};

// Has no wildcard, so a window labelled "main2" gets none of these grants.
constexpr std::string_view kMainWindow = "main";

// Each folder alone, then everything beneath it.
constexpr std::string_view kFsAllow[] = {
    "$APPDATA/saved-state", "$APPDATA/saved-state/**",
    "$APPDATA/pack-store",  "$APPDATA/pack-store/**",
    "$DOWNLOAD/Zarvi",      "$DOWNLOAD/Zarvi/**",
};

// Meant for constant patterns only: a failure ends the process, so value() is reached only with a
// compiled pattern.
GlobPattern compile_or_die(std::string_view pattern) {
  auto compiled = GlobPattern::compile(pattern);
  if (!compiled) base::fatal("zarvi: access table: " + compiled.error());
  return std::move(compiled).value();
}

// "fs" and "read_file" give "plugin:fs|read_file", the form split_framework_command() takes apart.
// The plugin is part of the key, so "new" can stand in the image, menu and tray lists without a
// clash.
std::string command_key(std::string_view plugin, std::string_view command) {
  std::string key = "plugin:";
  key.append(plugin).append("|").append(command);
  return key;
}

}  // namespace

AccessTable build_access_table() {
  AccessTable table;
  const GlobPattern main_window = compile_or_die(kMainWindow);
  for (const PluginGrants& plugin : kGrantedToMain) {
    for (std::string_view command : plugin.commands) {
      // With no webview patterns the window label alone decides, and a local context needs no URL.
      // The empty scope_id means the grant refers to no entry in command_scopes.
      CommandGrant grant{
          .scope_id = std::nullopt,
          .windows = {main_window},
          .webviews = {},
          .context = {.kind = PageKind::Local, .remote_url = std::nullopt},
      };
      // try_emplace leaves an existing entry untouched and reports it, which is how a command
      // written twice for one plugin is caught before a second grant is added.
      const auto [it, inserted] = table.allowed.try_emplace(command_key(plugin.plugin, command));
      if (!inserted) base::fatal("zarvi: access table: duplicate key " + it->first);
      it->second.push_back(std::move(grant));
    }
  }

  ScopeLists fs;
  for (std::string_view path : kFsAllow) {
    // The double braces make an object with one member, {"path": "..."}, as FsScope::parse_entry()
    // requires; single braces would make an array of two strings.
    fs.allow.push_back(nlohmann::json{{"path", std::string(path)}});
  }
  // The key is the plugin name that global_scope() looks up. The paths still hold "$APPDATA" and
  // "$DOWNLOAD" as text; FsScope::create() replaces them. The deny list stays empty.
  table.global_scopes.emplace("fs", std::move(fs));
  return table;
}

}  // namespace zarvi::context
