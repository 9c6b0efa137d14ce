// The real ONNX Runtime behind a test program's own OrtGetApiBase: the library's entry point and a
// copy of its function table with some entries replaced. One table per program, as the interposed
// symbol is one per program.
#pragma once

#include <onnxruntime_c_api.h>

#include <cstdint>

namespace zarvi::reword::testing {

// The library's own OrtGetApiBase, found past the program's.
const OrtApiBase& library_ort_base();

// The library's table for `version`, copied once with `patch` applied to the copy (and shown the
// library's own table, for the entries the patch forwards to); null when the library offers no such
// version. Every call must pass the same `patch`.
const OrtApi* patched_ort_api(std::uint32_t version, void (*patch)(OrtApi& copy, const OrtApi& library)) noexcept;

// The library's version text.
const char* ORT_API_CALL library_ort_version() noexcept;

}  // namespace zarvi::reword::testing
