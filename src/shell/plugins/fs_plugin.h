// The file-system plugin ("plugin:fs|…"): the page's file commands, confined to a scope. The
// commands themselves are in fs_commands.h; this adds them to an application.
#pragma once

#include <memory>

#include "context/access_fs_scope.h"
#include "shell/plugin.h"

namespace zarvi::shell::plugins {

struct FsPluginOptions {
  // The folders the commands may touch (the access table's "fs" scope with its folders filled in).
  context::FsScope scope;
};

[[nodiscard]] std::unique_ptr<Plugin> fs_plugin(FsPluginOptions options);

}  // namespace zarvi::shell::plugins
