// The process's main function.
#pragma once

namespace zarvi::app {

// Collects the arguments after the program path, keeping their bytes, and runs.
[[nodiscard]] int program_main(int argc, char** argv);

}  // namespace zarvi::app
