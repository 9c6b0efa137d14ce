#include "shell/plugins/process_plugin.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/own_process.h"
#include "shell/app.h"

namespace zarvi::shell::plugins {

namespace {

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }

  Handled invoke(App& app, std::string_view command, Invocation& call) override {
    if (command != "restart") return Handled::No;
    restart_ = true;
    call.responder().resolve(nullptr);
    app.exit(0);
    return Handled::Yes;
  }

  // The new image starts once the application has ended its own way (plugins and handlers have
  // seen the exit); descriptors opened close-on-exec, such as the single-instance lock, go with it.
  void on_run_event(App&, const RunEvent& event) override {
    if (event.kind != RunEventKind::Exit || !restart_) return;
    const std::vector<std::string> args = platform::own_command_line();
    if (args.empty()) return;
    const Result<void> started = platform::exec_own_executable(args);
    std::fprintf(stderr, "zarvi: could not restart: %s\n", started.error().c_str());
  }

 private:
  bool restart_ = false;
};

}  // namespace

std::unique_ptr<Plugin> process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace zarvi::shell::plugins
