/*
 * Builds the plugin settings map, assembling each JSON value from the innermost array outwards and
 * moving it into its parent instead of copying it.
 */
#include "context/plugin_settings.h"

namespace zarvi::context {

PluginSettings make_plugin_settings() {
  PluginSettings plugins;

  // The finished value is {"desktop":{"schemes":["zarvi"]}}, with the scheme kept in a list
  // although there is one.
  nlohmann::json schemes = nlohmann::json::array();
  schemes.push_back("zarvi");
  nlohmann::json desktop = nlohmann::json::object();
  desktop["schemes"] = std::move(schemes);
  nlohmann::json deep_link = nlohmann::json::object();
  deep_link["desktop"] = std::move(desktop);
  plugins.emplace("deep-link", std::move(deep_link));

  nlohmann::json endpoints = nlohmann::json::array();
  endpoints.push_back(std::string(kUpdaterEndpoint));
  nlohmann::json updater = nlohmann::json::object();
  updater["endpoints"] = std::move(endpoints);
  updater["pubkey"] = std::string(kUpdaterKeyPlaceholder);
  plugins.emplace("updater", std::move(updater));

  return plugins;
}

}  // namespace zarvi::context
