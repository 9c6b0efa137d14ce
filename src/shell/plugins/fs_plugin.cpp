/*
 * Hands the page's file commands to blocking jobs and answers from there. Each job holds its own
 * share of the scope and of the write locks, so both outlive the plugin if need be.
 */
#include "shell/plugins/fs_plugin.h"

#include <string>
#include <utility>

#include "shell/app.h"
#include "shell/command_guard.h"
#include "shell/plugins/fs_commands.h"

namespace zarvi::shell::plugins {

namespace {

class FsPlugin final : public Plugin {
 public:
  explicit FsPlugin(std::shared_ptr<const PathScope> scope) : scope_(std::move(scope)) {}

  std::string_view name() const override { return "fs"; }

  Handled invoke(App& app, std::string_view command, Invocation& call) override {
    // Tested before the call is moved into the job, because a command answered with No must leave
    // the call intact for the shell.
    if (!is_fs_command(command)) return Handled::No;
    // File work blocks: keep it off the main thread and off the command workers.
    app.spawn_blocking([scope = scope_, writes = writes_, command = std::string(command), call = std::move(call)]() mutable {
      guard_command(call, [&] { (void)run_fs_command(*scope, *writes, command, call); });
    });
    // Yes means the job was handed over; the answer comes later.
    return Handled::Yes;
  }

 private:
  std::shared_ptr<const PathScope> scope_;
  std::shared_ptr<base::KeyedMutex> writes_ = std::make_shared<base::KeyedMutex>();
};

}  // namespace

std::unique_ptr<Plugin> fs_plugin(FsPluginOptions options) { return std::make_unique<FsPlugin>(std::move(options.scope)); }

}  // namespace zarvi::shell::plugins
