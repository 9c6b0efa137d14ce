// The file-system plugin ("plugin:fs|…"): the page's file commands, confined to a scope. The
// commands themselves are in fs_commands.h; this adds them to an application.
#pragma once

#include <memory>

#include "shell/plugin.h"
#include "shell/plugins/path_scope.h"

namespace zarvi::shell::plugins {

struct FsPluginOptions {
  // The folders the commands may touch, as the application configures them.
  std::shared_ptr<const PathScope> scope;
};

[[nodiscard]] std::unique_ptr<Plugin> fs_plugin(FsPluginOptions options);

}  // namespace zarvi::shell::plugins
