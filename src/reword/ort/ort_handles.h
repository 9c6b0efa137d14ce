// Owners of ONNX Runtime objects: each releases its object through the runtime's own function.
#pragma once

#include <memory>

#include "reword/ort/ort_api.h"

namespace zarvi::reword::ort {

// Deleter whose release function is a template argument naming a member of the OrtApi table. It
// holds no state, so the pointers below need no deleter passed when they are made.
template <class T, void (*OrtApi::*Release)(T*)>
struct Releaser {
  void operator()(T* object) const noexcept {
    // The table is fetched at each release, and api() ends the process when there is none; a null
    // object never gets that far.
    if (object != nullptr) (api().*Release)(object);
  }
};

using SessionOptionsPtr = std::unique_ptr<OrtSessionOptions, Releaser<OrtSessionOptions, &OrtApi::ReleaseSessionOptions>>;
using SessionPtr = std::unique_ptr<OrtSession, Releaser<OrtSession, &OrtApi::ReleaseSession>>;
using ValuePtr = std::unique_ptr<OrtValue, Releaser<OrtValue, &OrtApi::ReleaseValue>>;
using MemoryInfoPtr = std::unique_ptr<OrtMemoryInfo, Releaser<OrtMemoryInfo, &OrtApi::ReleaseMemoryInfo>>;
using TypeInfoPtr = std::unique_ptr<OrtTypeInfo, Releaser<OrtTypeInfo, &OrtApi::ReleaseTypeInfo>>;
using TensorInfoPtr =
    std::unique_ptr<OrtTensorTypeAndShapeInfo, Releaser<OrtTensorTypeAndShapeInfo, &OrtApi::ReleaseTensorTypeAndShapeInfo>>;

}  // namespace zarvi::reword::ort
