#include "app/program_main.h"

#include <string>
#include <vector>

#include "app/run.h"

namespace zarvi::app {

int program_main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return run(args);
}

}  // namespace zarvi::app
