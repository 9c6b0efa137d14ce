// The settings handed to the shell's plugins, by plugin name.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zarvi::context {

using PluginSettings = std::map<std::string, nlohmann::json>;

// The updater fills in the running platform and architecture.
inline constexpr std::string_view kUpdaterEndpoint =
    "https://updates.zarvi.tools/updates/{{target}}/{{arch}}/latest.json";
// No update-signing key is configured: this stands where the public key would go.
inline constexpr std::string_view kUpdaterKeyPlaceholder = "UPDATER-PUBLIC-KEY-NOT-CONFIGURED-YET";

// "deep-link": the desktop schemes the program answers ("zarvi"); "updater": its endpoints and key.
[[nodiscard]] PluginSettings make_plugin_settings();

}  // namespace zarvi::context
