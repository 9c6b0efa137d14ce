// One configured window: every key of the shell's window-settings reader. Keys that the
// configuration does not set keep the reader's default; the ones without a default are absent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zarvi::context {

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };

struct WindowPosition {
  double x = 0;
  double y = 0;
  bool operator==(const WindowPosition&) const = default;
};

// Keeps the window inside the monitor's work area, less this margin.
struct OverflowMargin {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const OverflowMargin&) const = default;
};

struct WindowConfig {
  std::string label = "main";
  // A page of the application origin, served from the embedded assets.
  std::string url = "index.html";
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;

  bool create = true;
  bool drag_drop_enabled = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool allow_link_preview = true;
  bool general_autofill_enabled = true;

  bool center = false;
  bool fullscreen = false;
  bool transparent = false;
  bool maximized = false;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool javascript_disabled = false;
  bool disable_input_accessory_view = false;

  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<OverflowMargin> prevent_overflow;
  std::optional<std::string> user_agent;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;
  std::optional<WindowPosition> traffic_light_position;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  std::optional<nlohmann::json> window_effects;  // as written in the configuration
  std::optional<std::string> parent;             // the parent window's label
  std::optional<std::string> proxy_url;
  std::optional<bool> devtools;
  std::optional<std::array<std::uint8_t, 4>> background_color;  // RGBA
  std::optional<BackgroundThrottling> background_throttling;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;

  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
};

}  // namespace zarvi::context
