/*
 * Counts the token ids fed to each Run by replacing that one entry in a copy of the library's
 * table. The replacement notes the length under a lock and forwards the call unchanged; tests read
 * or clear the list through the two functions at the end.
 */
#include "unit/reword/ort_run_recorder.h"

#include <onnxruntime_c_api.h>

#include <cstring>
#include <mutex>

#include "unit/reword/ort_interposer.h"

namespace zarvi::reword::testing {

namespace {

// Process-wide because the interposed symbol is: there is one table for the whole program.
struct Recorder {
  std::mutex lock;
  std::vector<int64_t> lengths;
};

Recorder& recorder() {
  static Recorder instance;
  return instance;
}

const OrtApi* library_api = nullptr;

// Multiplies out the tensor's dimensions, so ids shaped {1, 3} give 3. A failed query gives -1,
// which no real count can be.
int64_t element_count(const OrtValue* value) {
  OrtTensorTypeAndShapeInfo* info = nullptr;
  size_t count = 0;
  if (library_api->GetTensorTypeAndShape(value, &info) != nullptr) return -1;
  OrtStatus* status = library_api->GetTensorShapeElementCount(info, &count);
  // Released before the status is looked at, so both outcomes free it.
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
  // The length is noted before the run, so a run that then fails is listed too. Without an
  // "input_ids" input nothing is added.
  for (size_t i = 0; i < input_count; ++i) {
    if (std::strcmp(input_names[i], "input_ids") != 0) continue;
    const int64_t length = element_count(inputs[i]);
    // Taken after the count, so the lock is not held during calls into the library.
    const std::scoped_lock hold(recorder().lock);
    recorder().lengths.push_back(length);
  }
  return library_api->Run(session, options, input_names, inputs, input_count, output_names, output_count, outputs);
}

const OrtApi* ORT_API_CALL recording_get_api(uint32_t version) noexcept {
  return patched_ort_api(version, [](OrtApi& copy, const OrtApi& library) {
    library_api = &library;
    copy.Run = &recording_run;
  });
}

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
  static const OrtApiBase base{&zarvi::reword::testing::recording_get_api, &zarvi::reword::testing::library_ort_version};
  return &base;
}
