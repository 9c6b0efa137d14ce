#include "unit/reword/ort_fault_injector.h"

#include <dlfcn.h>
#include <onnxruntime_c_api.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zarvi::reword::testing {

namespace {

using GetApiBaseFunction = const OrtApiBase* (*)();

// Process-wide because the interposed symbol is: there is one table for the whole program.
std::atomic<OrtFault> fault{OrtFault::None};
const OrtApi* library_api = nullptr;

const OrtApiBase& library_base() {
  static const OrtApiBase* const base = [] {
    const auto real = reinterpret_cast<GetApiBaseFunction>(::dlsym(RTLD_NEXT, "OrtGetApiBase"));
    if (real == nullptr) std::abort();
    return real();
  }();
  return *base;
}

OrtStatus* ORT_API_CALL failing_create_env(OrtLoggingLevel level, const char* id, OrtEnv** out) noexcept {
  OrtFault expected = OrtFault::EnvironmentOnce;
  if (fault.compare_exchange_strong(expected, OrtFault::None)) {
    return library_api->CreateStatus(ORT_FAIL, "injected: no environment this time");
  }
  return library_api->CreateEnv(level, id, out);
}

const OrtApi* ORT_API_CALL injecting_get_api(uint32_t version) noexcept {
  if (fault.load() == OrtFault::NoApiVersion) return nullptr;
  static OrtApi table{};
  static std::once_flag made;
  const OrtApi* found = library_base().GetApi(version);
  if (found == nullptr) return nullptr;
  std::call_once(made, [found] {
    library_api = found;
    // The library's table is at least as long as this header's: the table only grows.
    std::memcpy(&table, found, sizeof table);
    table.CreateEnv = &failing_create_env;
  });
  return &table;
}

const char* ORT_API_CALL library_version() noexcept { return library_base().GetVersionString(); }

}  // namespace

void inject_ort_fault(OrtFault injected) { fault.store(injected); }

}  // namespace zarvi::reword::testing

extern "C" const OrtApiBase* ORT_API_CALL OrtGetApiBase(void) NO_EXCEPTION {
  static const OrtApiBase base{&zarvi::reword::testing::injecting_get_api, &zarvi::reword::testing::library_version};
  return &base;
}
