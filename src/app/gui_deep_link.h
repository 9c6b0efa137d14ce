// The plugin "deep-link": makes the desktop send the configured schemes' links ("zarvi://…") to
// this program, through a desktop entry in the user's applications folder
// (platform/deep_link_registration.h). Idempotent, and a handler the user chose stays chosen.
// The links themselves arrive as launch arguments.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.h"

namespace zarvi::app {

struct DeepLinkSettings {
  std::vector<std::string> schemes;  // the "deep-link" settings' desktop schemes
  std::string identifier;
  std::string product_name;
  std::filesystem::path executable;
};

// A registration that fails is noted on standard error ("[desktop] …") and never stops the start.
[[nodiscard]] std::unique_ptr<shell::Plugin> deep_link_plugin(DeepLinkSettings settings);

}  // namespace zarvi::app
