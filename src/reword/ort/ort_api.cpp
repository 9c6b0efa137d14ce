/*
 * Looks up the runtime's function table, keeps it for later calls, and uses it to turn status
 * objects into Result values.
 */
#include "reword/ort/ort_api.h"

#include <atomic>
#include <string>

#include "base/terminate_handler.h"

namespace zarvi::reword::ort {

Result<const OrtApi*> api_table() {
  // Only a table found is kept: the library never loses it again.
  static std::atomic<const OrtApi*> found{nullptr};
  // Pairs with the release store below. Threads that arrive before it may each ask the library,
  // and then store what they got.
  if (const OrtApi* table = found.load(std::memory_order_acquire)) return table;
  const OrtApiBase* base = OrtGetApiBase();
  const OrtApi* table = base->GetApi(kApiVersion);
  if (table == nullptr) {
    return fail("ONNX Runtime " + std::string(base->GetVersionString()) + " does not offer API version " +
                std::to_string(kApiVersion));
  }
  found.store(table, std::memory_order_release);
  return table;
}

const OrtApi& api() {
  const Result<const OrtApi*> table = api_table();
  if (!table) base::fatal("zarvi: " + table.error());
  return **table;
}

Result<void> check(OrtStatus* status) {
  if (status == nullptr) return {};
  // Copied before the release, because the text belongs to the status object.
  std::string message = api().GetErrorMessage(status);
  api().ReleaseStatus(status);
  return fail(std::move(message));
}

}  // namespace zarvi::reword::ort
