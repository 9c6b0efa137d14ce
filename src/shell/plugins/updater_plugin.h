// The updater plugin ("plugin:updater|…"). No update-signing key is configured, and code that was
// downloaded but cannot be checked is never installed, so this build updates nothing:
//
//   check → null (no update available)
//   download, install, download_and_install → refused with kUpdatesDisabledMessage
#pragma once

#include <memory>
#include <string_view>

#include "shell/plugin.h"

namespace zarvi::shell::plugins {

inline constexpr std::string_view kUpdatesDisabledMessage =
    "Updates are not available in this build: no update-signing key is configured, so downloaded "
    "updates cannot be verified and are never installed.";

[[nodiscard]] std::unique_ptr<Plugin> updater_plugin();

}  // namespace zarvi::shell::plugins
