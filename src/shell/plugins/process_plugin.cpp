#include "shell/plugins/process_plugin.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/app.h"

namespace zarvi::shell::plugins {

namespace {

// This process's own argument list, as the kernel keeps it.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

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
    std::vector<std::string> args = own_arguments();
    if (args.empty()) return;
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    std::fprintf(stderr, "zarvi: could not restart: %s\n", std::strerror(errno));
  }

 private:
  bool restart_ = false;
};

}  // namespace

std::unique_ptr<Plugin> process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace zarvi::shell::plugins
