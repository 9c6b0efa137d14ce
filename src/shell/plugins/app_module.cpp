/*
 * Answers the "app" commands straight from the name, version and identifier it was built with, so
 * a known command resolves at once and its arguments are never read.
 */
#include "shell/plugins/app_module.h"

#include <utility>

namespace zarvi::shell::plugins {

namespace {

class AppModule final : public Plugin {
 public:
  explicit AppModule(CoreModuleInfo info) : info_(std::move(info)) {}

  std::string_view name() const override { return "app"; }

  Handled invoke(App&, std::string_view command, Invocation& call) override {
    if (command == "name") {
      call.responder().resolve(info_.name);
    } else if (command == "version" || command == "shell_version") {
      // The shell is built with the program: one version for both.
      call.responder().resolve(info_.version);
    } else if (command == "identifier") {
      call.responder().resolve(info_.identifier);
    } else if (command == "supports_multiple_windows") {
      call.responder().resolve(true);
    } else {
      // The responder is untouched on this path, so the call can still be answered elsewhere.
      return Handled::No;
    }
    return Handled::Yes;
  }

 private:
  CoreModuleInfo info_;
};

}  // namespace

std::unique_ptr<Plugin> app_module(CoreModuleInfo info) { return std::make_unique<AppModule>(std::move(info)); }

}  // namespace zarvi::shell::plugins
