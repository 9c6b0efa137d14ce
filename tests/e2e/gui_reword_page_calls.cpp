/*
 * Runs a command from the page's own script with a body and headers, and turns either outcome into
 * JSON for comparison.
 */
#include "e2e/gui_reword_page_calls.h"

namespace zarvi::e2e {

using nlohmann::json;

std::string js_byte_array(std::string_view bytes) {
  json values = json::array();
  // Without the cast a signed char would send byte 0xC3 as -61 instead of 195.
  for (const char c : bytes) values.push_back(static_cast<unsigned char>(c));
  return values.dump();
}

Result<json> reword_page_call(SelftestApp& app, std::string_view command, std::string_view body, const json& headers,
                              std::string_view window) {
  // An array body is sent as raw bytes; an ArrayBuffer answer is reduced to its length.
  const std::string script =
      "const body = " + std::string(body) + ";\n"
      "const args = Array.isArray(body) ? new Uint8Array(body) : body;\n"
      "return window.__ZARVI__.invoke(" + json(command).dump() + ", args, {headers: " + headers.dump() + "})"
      ".then(v => v instanceof ArrayBuffer ? {raw: v.byteLength} : {resolved: v}, e => ({rejected: String(e)}));";
  return app.eval(script, window);
}

Result<json> reword_page_put(SelftestApp& app, std::string_view name, std::string_view bytes) {
  return reword_page_call(app, "reword_put_file", js_byte_array(bytes), {{"x-file", name}});
}

}  // namespace zarvi::e2e
