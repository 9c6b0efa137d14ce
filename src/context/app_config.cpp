/*
 * Assembles the application configuration from constants and literals alone. make_app_config takes
 * its one window from main_window and its plugin settings from make_plugin_settings, and returns a
 * fresh value on each call.
 */
#include "context/app_config.h"

#include "context/identity.h"

namespace zarvi::context {

namespace {

// Set key by key: the keys not named here keep the settings reader's defaults.
WindowConfig main_window() {
  WindowConfig window;
  window.label = "main";
  window.url = "index.html";
  window.title = std::string(kProductName);
  window.width = 1200;
  window.height = 800;
  window.min_width = 300;
  window.min_height = 300;
  return window;
}

}  // namespace

AppConfig make_app_config() {
  // Designated initialisers must follow the order in which AppConfig declares its fields. The
  // empty security value leaves both policies absent.
  return AppConfig{
      .product_name = std::string(kProductName),
      .version = std::string(kVersion),
      .identifier = std::string(kIdentifier),
      .windows = {main_window()},
      .security = {},
      .dev_url = std::string(kDevUrl),
      .frontend_dist = "../dist",
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                "icons/icon.ico"},
      .external_bin = {"bin/zarvi-cli"},
      .plugins = make_plugin_settings(),
  };
}

}  // namespace zarvi::context
