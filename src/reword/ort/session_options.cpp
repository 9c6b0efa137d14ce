#include "reword/ort/session_options.h"

#include "reword/ort/ort_environment.h"

namespace zarvi::reword::ort {

Result<SessionOptionsPtr> make_session_options() {
  ZARVI_TRY(environment());
  OrtSessionOptions* raw = nullptr;
  ZARVI_TRY(check(api().CreateSessionOptions(&raw)));
  SessionOptionsPtr options(raw);
  // NOTE: a value outside 0–6 is accepted here and then crashes session creation, so only the
  // named constant is ever passed.
  (void)check(api().SessionOptionsSetEpSelectionPolicy(options.get(), OrtExecutionProviderDevicePolicy_MAX_EFFICIENCY));
  return options;
}

}  // namespace zarvi::reword::ort
