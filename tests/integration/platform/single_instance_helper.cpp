// A launch of the program reduced to its single-instance step, for tests that start real
// processes. It waits for a line on standard input (so a test can start several at once), then
// claims the instance in $XDG_RUNTIME_DIR/app.zarvi.Desktop:
//   handed over: prints "handed-over" and exits 0;
//   first instance: prints "primary", then one JSON line {"args":[…],"cwd":"…"} per second launch,
//   until its standard input closes, then exits 0.
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "platform/single_instance.h"

namespace {

void print_line(const std::string& text) {
  const std::string line = text + "\n";
  (void)!::write(STDOUT_FILENO, line.data(), line.size());
}

bool wait_for_line() {
  char c = 0;
  while (::read(STDIN_FILENO, &c, 1) == 1) {
    if (c == '\n') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zarvi::platform;
  if (!wait_for_line()) return 4;
  auto claim = claim_single_instance(single_instance_folder("app.zarvi.Desktop"), current_launch(argc, argv));
  if (!claim) {
    std::fprintf(stderr, "single instance: %s\n", claim.error().c_str());
    return 3;
  }
  if (claim->role == InstanceRole::HandedOver) {
    print_line("handed-over");
    return 0;
  }
  print_line("primary");
  claim->primary->on_second_launch([](LaunchHandOver launch) {
    print_line(nlohmann::json{{"args", launch.args}, {"cwd", launch.working_folder}}.dump());
  });
  char buffer[256];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  return 0;
}
