/*
 * Finds the real library behind the program's own entry point and keeps one patched copy of its
 * function table.
 */
#include "unit/reword/ort_interposer.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zarvi::reword::testing {

const OrtApiBase& library_ort_base() {
  using GetApiBaseFunction = const OrtApiBase* (*)();
  static const OrtApiBase* const base = [] {
    // RTLD_NEXT skips the program's own OrtGetApiBase; finding that one would lead back here
    // without end.
    const auto real = reinterpret_cast<GetApiBaseFunction>(::dlsym(RTLD_NEXT, "OrtGetApiBase"));
    if (real == nullptr) std::abort();
    return real();
  }();
  return *base;
}

const OrtApi* patched_ort_api(std::uint32_t version, void (*patch)(OrtApi& copy, const OrtApi& library)) noexcept {
  static OrtApi table{};
  static std::once_flag made;
  const OrtApi* found = library_ort_base().GetApi(version);
  // An unknown version returns before the once flag is spent, so a later call can still fill the
  // table.
  if (found == nullptr) return nullptr;
  std::call_once(made, [found, patch] {
    // The library's table is at least as long as this header's: the table only grows.
    std::memcpy(&table, found, sizeof table);
    patch(table, *found);
  });
  return &table;
}

const char* ORT_API_CALL library_ort_version() noexcept { return library_ort_base().GetVersionString(); }

}  // namespace zarvi::reword::testing
