#include "shell/bridge_script.h"

#include "shell/app_origin.h"

namespace zarvi::shell {

namespace {

// Split around the three values filled in below: endpoint, token header, token.
constexpr std::string_view kHead = R"JS((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__ZARVI__")) return;
  var nativeFetch = window.fetch.bind(window);
  var endpoint = ")JS";
constexpr std::string_view kAfterEndpoint = R"JS(";
  var tokenHeader = ")JS";
constexpr std::string_view kAfterTokenHeader = R"JS(";
  var token = ")JS";
constexpr std::string_view kTail = R"JS(";
  function isRaw(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  }
  function answer(response) {
    var type = response.headers.get("content-type") || "";
    if (response.ok) {
      return type.indexOf("application/json") === 0 ? response.json() : response.arrayBuffer();
    }
    return response.text().then(function (text) {
      var message = text;
      try { message = JSON.parse(text); } catch (e) {}
      throw message;
    });
  }
  function invoke(command, args, options) {
    try {
      var headers = new Headers(options && options.headers);
      var body;
      if (isRaw(args)) {
        body = args;
        headers.set("content-type", "application/octet-stream");
      } else {
        body = JSON.stringify(args === undefined ? {} : args);
        headers.set("content-type", "application/json");
      }
      headers.set(tokenHeader, token);
      return nativeFetch(endpoint + encodeURIComponent(String(command)), {
        method: "POST", headers: headers, body: body, cache: "no-store",
        credentials: "omit", redirect: "error", referrerPolicy: "no-referrer"
      }).then(answer);
    } catch (e) {
      return Promise.reject(e);
    }
  }
  Object.defineProperty(window, "__ZARVI__", {
    value: Object.freeze({ invoke: invoke }), enumerable: false, configurable: false, writable: false
  });
})();
)JS";

}  // namespace

std::string bridge_script(const IpcToken& token) {
  std::string script;
  script.reserve(kHead.size() + kTail.size() + 256);
  script.append(kHead);
  script.append(kAppOrigin);
  script.append(kIpcPathPrefix);
  script.append(kAfterEndpoint);
  script.append(kIpcTokenHeader);
  script.append(kAfterTokenHeader);
  // Hex digits only: nothing to escape.
  script.append(token.text());
  script.append(kTail);
  return script;
}

}  // namespace zarvi::shell
