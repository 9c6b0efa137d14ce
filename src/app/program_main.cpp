#include "app/program_main.h"

#include <string>
#include <vector>

#include "app/run.h"
#include "app/standard_streams.h"
#include "base/terminate_handler.h"

namespace zarvi::app {

int program_main(int argc, char** argv) {
  // First of all: any later open (the display connection, a log) must not land on 0, 1 or 2.
  if (const Result<void> occupied = occupy_closed_standard_streams(); !occupied) {
    base::fatal("zarvi: " + occupied.error());
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return run(args);
}

}  // namespace zarvi::app
