#include "unit/reword/ort_run_recorder.h"

#include <dlfcn.h>
#include <onnxruntime_c_api.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zarvi::reword::testing {

namespace {

using GetApiBaseFunction = const OrtApiBase* (*)();

// Process-wide because the interposed symbol is: there is one table for the whole program.
struct Recorder {
  std::mutex lock;
  std::vector<int64_t> lengths;
};

Recorder& recorder() {
  static Recorder instance;
  return instance;
}

const OrtApiBase& library_base() {
  static const OrtApiBase* const base = [] {
    const auto real = reinterpret_cast<GetApiBaseFunction>(::dlsym(RTLD_NEXT, "OrtGetApiBase"));
    if (real == nullptr) std::abort();
    return real();
  }();
  return *base;
}

const OrtApi* library_api = nullptr;

int64_t element_count(const OrtValue* value) {
  OrtTensorTypeAndShapeInfo* info = nullptr;
  size_t count = 0;
  if (library_api->GetTensorTypeAndShape(value, &info) != nullptr) return -1;
  OrtStatus* status = library_api->GetTensorShapeElementCount(info, &count);
  library_api->ReleaseTensorTypeAndShapeInfo(info);
  if (status != nullptr) {
    library_api->ReleaseStatus(status);
    return -1;
  }
  return static_cast<int64_t>(count);
}

OrtStatus* ORT_API_CALL recording_run(OrtSession* session, const OrtRunOptions* options,
                                      const char* const* input_names, const OrtValue* const* inputs, size_t input_count,
                                      const char* const* output_names, size_t output_count,
                                      OrtValue** outputs) noexcept {
  for (size_t i = 0; i < input_count; ++i) {
    if (std::strcmp(input_names[i], "input_ids") != 0) continue;
    const int64_t length = element_count(inputs[i]);
    const std::scoped_lock hold(recorder().lock);
    recorder().lengths.push_back(length);
  }
  return library_api->Run(session, options, input_names, inputs, input_count, output_names, output_count, outputs);
}

const OrtApi* ORT_API_CALL recording_get_api(uint32_t version) noexcept {
  static OrtApi table{};
  static std::once_flag made;
  const OrtApi* found = library_base().GetApi(version);
  if (found == nullptr) return nullptr;
  std::call_once(made, [found] {
    library_api = found;
    // The library's table is at least as long as this header's: the table only grows.
    std::memcpy(&table, found, sizeof table);
    table.Run = &recording_run;
  });
  return &table;
}

const char* ORT_API_CALL library_version() noexcept { return library_base().GetVersionString(); }

}  // namespace

std::vector<int64_t> recorded_run_lengths() {
  const std::scoped_lock hold(recorder().lock);
  return recorder().lengths;
}

void clear_recorded_runs() {
  const std::scoped_lock hold(recorder().lock);
  recorder().lengths.clear();
}

}  // namespace zarvi::reword::testing

extern "C" const OrtApiBase* ORT_API_CALL OrtGetApiBase(void) NO_EXCEPTION {
  static const OrtApiBase base{&zarvi::reword::testing::recording_get_api, &zarvi::reword::testing::library_version};
  return &base;
}
