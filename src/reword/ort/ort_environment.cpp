#include "reword/ort/ort_environment.h"

namespace zarvi::reword::ort {

Result<OrtEnv*> environment() {
  static const Result<OrtEnv*> created = []() -> Result<OrtEnv*> {
    OrtEnv* env = nullptr;
    ZARVI_TRY(check(api().CreateEnv(ORT_LOGGING_LEVEL_WARNING, "zarvi", &env)));
    return env;
  }();
  return created;
}

}  // namespace zarvi::reword::ort
