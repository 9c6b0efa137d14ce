#include "unit/reword/tiny_decoder.h"

#include <chrono>

#include "support/child_process.h"

namespace zarvi::reword::testing {

namespace {

using zarvi::testing::ChildProcess;
using zarvi::testing::ChildSpec;
using zarvi::testing::Stdio;

constexpr std::chrono::seconds kPatience{120};
constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

std::string tiny_decoder_unavailable() {
  if (!std::filesystem::exists(kPython)) return std::string(kPython) + " is missing (scripts/setup installs it)";
  const auto probe = ChildProcess::run(ChildSpec{.argv = {kPython, "-c", "import onnx"}}, kPatience);
  if (!probe || probe->exit_code != 0) return "python3-onnx is missing (scripts/setup installs it)";
  return {};
}

Result<std::filesystem::path> make_tiny_decoder(const zarvi::testing::ScratchFolder& folder,
                                                const std::vector<std::string>& arguments) {
  const std::filesystem::path model = folder.path() / "onnx" / "model_q4.onnx";
  std::filesystem::create_directories(model.parent_path());
  ChildSpec spec{.argv = {kPython, ZARVI_SOURCE_DIR "/tests/fixtures/reword/make_decoder.py", model.string()},
                 .err = Stdio::pipe()};
  spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
  const auto done = ZARVI_TRY(ChildProcess::run(spec, kPatience));
  if (done.exit_code != 0) return fail("make_decoder.py failed: " + done.err);
  return model;
}

}  // namespace zarvi::reword::testing
