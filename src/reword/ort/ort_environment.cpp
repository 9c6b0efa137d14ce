#include "reword/ort/ort_environment.h"

#include <mutex>

namespace zarvi::reword::ort {

Result<OrtEnv*> environment() {
  // The runtime allows one environment per process: the one made is kept, a failed one leaves
  // nothing behind.
  static std::mutex lock;
  static OrtEnv* created = nullptr;
  const std::scoped_lock hold(lock);
  if (created != nullptr) return created;
  const OrtApi* table = ZARVI_TRY(api_table());
  OrtEnv* env = nullptr;
  ZARVI_TRY(check(table->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "zarvi", &env)));
  created = env;
  return created;
}

}  // namespace zarvi::reword::ort
