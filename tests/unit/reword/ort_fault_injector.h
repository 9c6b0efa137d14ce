// Failures of ONNX Runtime on demand: this file defines OrtGetApiBase, so the program's calls reach
// the library through it. Linked only into the test program that injects failures.
#pragma once

namespace zarvi::reword::testing {

enum class OrtFault {
  None,
  NoApiVersion,    // the library answers no table for our API version
  EnvironmentOnce, // the next CreateEnv fails, later ones reach the library
};

void inject_ort_fault(OrtFault fault);

}  // namespace zarvi::reword::testing
