// Page calls of the rewording tests that plain JSON invokes cannot make: a raw body with request
// headers, and an answer that may be raw bytes.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "base/result.h"
#include "e2e/harness/selftest_app.h"

namespace zarvi::e2e {

// `bytes` as a JavaScript array of byte values.
[[nodiscard]] std::string js_byte_array(std::string_view bytes);

// Calls `command` from the page in `window` and gives how it settled: {"resolved": value},
// {"raw": byteLength} or {"rejected": message}. `body` is a JavaScript expression: an array of byte
// values is sent as raw bytes, anything else as JSON.
[[nodiscard]] Result<nlohmann::json> reword_page_call(SelftestApp& app, std::string_view command,
                                                      std::string_view body, const nlohmann::json& headers,
                                                      std::string_view window = "main");

// Stages one model file the way the page does: its bytes as the raw body, its name in `x-file`.
[[nodiscard]] Result<nlohmann::json> reword_page_put(SelftestApp& app, std::string_view name, std::string_view bytes);

}  // namespace zarvi::e2e
