// A plugin adds framework commands ("plugin:<name>|<command>") and may take part in the start and
// the end of the application. Plugins are initialised in the order they were registered.
#pragma once

#include <string_view>

#include "base/result.h"
#include "shell/command_handler.h"
#include "shell/invocation.h"
#include "shell/run_event.h"

namespace zarvi::shell {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;

  [[nodiscard]] virtual std::string_view name() const = 0;

  // Runs while the application is built, before the configured windows are created; an error
  // fails the build.
  [[nodiscard]] virtual Result<void> initialize(App& /*app*/) { return {}; }

  // A framework command of this plugin that passed the access check, on the main thread.
  [[nodiscard]] virtual Handled invoke(App& /*app*/, std::string_view /*command*/, Invocation& /*call*/) {
    return Handled::No;
  }

  virtual void on_run_event(App& /*app*/, const RunEvent& /*event*/) {}
};

}  // namespace zarvi::shell
