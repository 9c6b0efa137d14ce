#include "reword/ort/ort_api.h"

#include <string>

#include "base/terminate_handler.h"

namespace zarvi::reword::ort {

const OrtApi& api() {
  static const OrtApi* const table = [] {
    const OrtApi* found = OrtGetApiBase()->GetApi(kApiVersion);
    if (found == nullptr) {
      base::fatal("zarvi: ONNX Runtime " + std::string(OrtGetApiBase()->GetVersionString()) +
                  " does not offer API version " + std::to_string(kApiVersion));
    }
    return found;
  }();
  return *table;
}

Result<void> check(OrtStatus* status) {
  if (status == nullptr) return {};
  std::string message = api().GetErrorMessage(status);
  api().ReleaseStatus(status);
  return fail(std::move(message));
}

}  // namespace zarvi::reword::ort
