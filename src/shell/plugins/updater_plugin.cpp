/*
 * Answers the page's update commands at once with fixed replies and keeps no state: a check
 * resolves to null, the commands that would fetch or install are rejected with one shared text,
 * and other names are left unhandled.
 */
#include "shell/plugins/updater_plugin.h"

namespace zarvi::shell::plugins {

namespace {

class UpdaterPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "updater"; }

  Handled invoke(App&, std::string_view command, Invocation& call) override {
    if (command == "check") {
      call.responder().resolve(nullptr);
    } else if (command == "download" || command == "install" || command == "download_and_install") {
      call.responder().reject(std::string(kUpdatesDisabledMessage));
    } else {
      return Handled::No;
    }
    return Handled::Yes;
  }
};

}  // namespace

std::unique_ptr<Plugin> updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace zarvi::shell::plugins
