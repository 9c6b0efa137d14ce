/*
 * Puts a patched function table between the program and ONNX Runtime, so a test can make the
 * version lookup or one CreateEnv call fail. The fault is shared by all threads.
 */
#include "unit/reword/ort_fault_injector.h"

#include <onnxruntime_c_api.h>

#include <atomic>

#include "unit/reword/ort_interposer.h"

namespace zarvi::reword::testing {

namespace {

// Process-wide because the interposed symbol is: there is one table for the whole program.
std::atomic<OrtFault> fault{OrtFault::None};
const OrtApi* library_api = nullptr;

OrtStatus* ORT_API_CALL failing_create_env(OrtLoggingLevel level, const char* id, OrtEnv** out) noexcept {
  // A failed exchange overwrites this with the current fault, so each call needs a fresh local.
  OrtFault expected = OrtFault::EnvironmentOnce;
  // Taking the fault and clearing it are one atomic step: of two concurrent calls only one fails.
  if (fault.compare_exchange_strong(expected, OrtFault::None)) {
    return library_api->CreateStatus(ORT_FAIL, "injected: no environment this time");
  }
  return library_api->CreateEnv(level, id, out);
}

const OrtApi* ORT_API_CALL injecting_get_api(uint32_t version) noexcept {
  if (fault.load() == OrtFault::NoApiVersion) return nullptr;
  return patched_ort_api(version, [](OrtApi& copy, const OrtApi& library) {
    library_api = &library;
    copy.CreateEnv = &failing_create_env;
  });
}

}  // namespace

void inject_ort_fault(OrtFault injected) { fault.store(injected); }

}  // namespace zarvi::reword::testing

extern "C" const OrtApiBase* ORT_API_CALL OrtGetApiBase(void) NO_EXCEPTION {
  static const OrtApiBase base{&zarvi::reword::testing::injecting_get_api, &zarvi::reword::testing::library_ort_version};
  return &base;
}
