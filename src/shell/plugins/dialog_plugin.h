// The dialog plugin ("plugin:dialog|…"): the native save-file chooser.
//
//   save {title?, defaultPath?, filters?: [{name, extensions: ["png", …]}]}
//     → the chosen path as text, or null when the user cancelled.
#pragma once

#include <memory>

#include "shell/plugin.h"

namespace zarvi::shell::plugins {

[[nodiscard]] std::unique_ptr<Plugin> dialog_plugin();

}  // namespace zarvi::shell::plugins
