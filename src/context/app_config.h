// The application's configuration: identity, windows, development server and front end,
// packaging, security and plugin settings. Constants of the build; nothing is read from a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/plugin_settings.h"
#include "context/window_config.h"

namespace zarvi::context {

struct SecurityConfig {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;

  std::vector<WindowConfig> windows;
  SecurityConfig security;

  // The web application's development server, and its output folder relative to the folder that
  // holds the configuration (the embedded catalog is made from it).
  std::string dev_url;
  std::string frontend_dist;

  // Relative to the folder that holds the configuration.
  std::vector<std::string> icons;
  std::vector<std::string> external_bin;

  PluginSettings plugins;
};

inline constexpr std::string_view kDevUrl = "http://localhost:5173/";

[[nodiscard]] AppConfig make_app_config();

}  // namespace zarvi::context
