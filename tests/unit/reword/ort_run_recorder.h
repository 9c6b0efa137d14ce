// Sees every ONNX Runtime Run of the test program: this file defines OrtGetApiBase, so the
// program's calls reach a copy of the library's function table whose Run notes how many new
// token ids each run was fed before it passes the call on. Linked only into tests that count runs.
#pragma once

#include <cstdint>
#include <vector>

namespace zarvi::reword::testing {

// The length of "input_ids" of every Run since the last clear, in order.
[[nodiscard]] std::vector<int64_t> recorded_run_lengths();
void clear_recorded_runs();

}  // namespace zarvi::reword::testing
