#include "platform/default_handler.h"

#include <memory>

#include "base/named_thread.h"
#include "platform/process.h"
#include "platform/program_search.h"

namespace zarvi::platform {

Result<void> open_with_default_handler(const std::string& target) {
  // Found on PATH first, so that a test (or a user) can put its own in front.
  const std::filesystem::path program = find_program("xdg-open").value_or("/usr/bin/xdg-open");
  // The handler stays in our group: what it starts (a browser, a file manager) must outlive it.
  ProcessSpec spec;
  spec.program = program;
  spec.argv = {"xdg-open", target};
  spec.group = ProcessGroup::Inherit;
  auto process = std::make_shared<Process>(ZARVI_TRY(Process::start(spec)));
  // Without a thread the handle is dropped here, which ends the handler: rare enough (no threads
  // left) that an error says so instead of leaving a zombie behind.
  ZARVI_TRY(base::start_named_thread("xdg-open-reap", [process] { (void)process->wait(); }));
  return {};
}

}  // namespace zarvi::platform
