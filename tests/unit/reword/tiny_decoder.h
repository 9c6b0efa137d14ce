// Tiny merged decoders for the rewording tests, written at test time by
// tests/fixtures/reword/make_decoder.py with Debian's python3-onnx (see that script for the rule
// by which the model answers).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "support/scratch_folder.h"

namespace zarvi::reword::testing {

// Empty when /usr/bin/python3 can import onnx; otherwise why not (for GTEST_SKIP). When onnx is
// installed but its import fails, that is a failure of the running test (ADD_FAILURE) with
// Python's own error, not a reason to skip. `python_path` puts folders before the installed
// modules (for testing this probe).
[[nodiscard]] std::string tiny_decoder_unavailable(const std::string& python_path = {});

// Writes "<folder>/onnx/model_q4.onnx" with the script's arguments (`--layers 1`, `--variant …`)
// and answers the model file.
[[nodiscard]] Result<std::filesystem::path> make_tiny_decoder(const zarvi::testing::ScratchFolder& folder,
                                                              const std::vector<std::string>& arguments);

}  // namespace zarvi::reword::testing
