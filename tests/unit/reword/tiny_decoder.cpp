/*
 * Runs the system Python as a child process for two jobs: probing whether onnx imports, and having
 * a script write a model into a scratch folder. The maker does not repeat the probe, so a test
 * asks the probe first and skips on a non-empty answer. Both pipe stderr, because that text
 * becomes the error message.
 */
#include "unit/reword/tiny_decoder.h"

#include <gtest/gtest.h>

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

std::string tiny_decoder_unavailable(const std::string& python_path) {
  if (!std::filesystem::exists(kPython)) return std::string(kPython) + " is missing (scripts/setup installs it)";
  // Exit code 3: no module of that name at all. Anything else that fails is the module's own error.
  ChildSpec spec{.argv = {kPython, "-c",
                          "import importlib.util, sys\n"
                          "if importlib.util.find_spec('onnx') is None: sys.exit(3)\n"
                          "import onnx\n"},
                 .err = Stdio::pipe()};
  // A package in this folder shadows an installed one of the same name; find_spec still finds it,
  // so a broken onnx never looks missing.
  if (!python_path.empty()) spec.set_env.emplace_back("PYTHONPATH", python_path);
  const auto probe = ChildProcess::run(spec, kPatience);
  // An import that raises ends Python with exit code 1, so it passes both checks and reaches the
  // failure below.
  if (probe && probe->exit_code == 0) return {};
  if (probe && probe->exit_code == 3) return "python3-onnx is missing (scripts/setup installs it)";
  const std::string why = "python3-onnx is installed but cannot be imported: " +
                          (probe ? probe->err : "the probe did not run: " + probe.error());
  ADD_FAILURE() << why;
  return why;
}

Result<std::filesystem::path> make_tiny_decoder(const zarvi::testing::ScratchFolder& folder,
                                                const std::vector<std::string>& arguments) {
  const std::filesystem::path model = folder.path() / "onnx" / "model_q4.onnx";
  std::filesystem::create_directories(model.parent_path());
  ChildSpec spec{.argv = {kPython, ZARVI_SOURCE_DIR "/tests/fixtures/reword/make_decoder.py", model.string()},
                 .err = Stdio::pipe()};
  // The script gets the output path as its first argument, ahead of these.
  spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
  const auto done = ZARVI_TRY(ChildProcess::run(spec, kPatience));
  if (done.exit_code != 0) return fail("make_decoder.py failed: " + done.err);
  return model;
}

}  // namespace zarvi::reword::testing
