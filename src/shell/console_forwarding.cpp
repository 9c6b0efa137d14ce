/*
 * Supplies the page script that copies console calls and uncaught errors to a script message, the
 * switch that enables it, and the format of the printed line.
 */
#include "shell/console_forwarding.h"

#include <cstdlib>
#include <string>

namespace zarvi::shell {

namespace {

// The handler name is written out here and must stay equal to kConsoleMessageHandler. Errors are
// converted before JSON is tried, because JSON.stringify would usually give "{}" for them. For
// example, console.log("a", {b: 1}) posts ["log", "a {"b":1}"].
constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  function text(value) {
    if (typeof value === "string") return value;
    if (value instanceof Error) return String(value);
    try {
      var json = JSON.stringify(value);
      return json === undefined ? String(value) : json;
    } catch (e) {
      return String(value);
    }
  }
  function post(level, args) {
    try {
      window.webkit.messageHandlers.zarviConsole.postMessage(
        [level, Array.prototype.map.call(args, text).join(" ")]);
    } catch (e) {}
  }
  ["log", "info", "warn", "error", "debug"].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      post(level, arguments);
      return original.apply(console, arguments);
    };
  });
  addEventListener("error", function (e) {
    post("error", ["uncaught: " + ((e && e.message) || "")]);
  });
  addEventListener("unhandledrejection", function (e) {
    var r = e && e.reason;
    post("error", ["unhandled rejection: " + ((r && r.message) || String(r))]);
  });
})();
)JS";

}  // namespace

bool console_forwarding_enabled() {
  // getenv() needs a terminated string, which a string_view does not promise.
  const char* value = std::getenv(std::string(kConsoleEnvironmentVariable).c_str());
  return value != nullptr && std::string_view(value) == "1";
}

std::string_view console_forwarding_script() noexcept { return kScript; }

std::string console_line(std::string_view label, std::string_view level, std::string_view text) {
  std::string line;
  // The fixed text takes 14 characters, so 16 extra avoid a second allocation.
  line.reserve(label.size() + level.size() + text.size() + 16);
  line.append("[").append(label).append("] console.").append(level).append(": ").append(text);
  line.push_back('\n');
  return line;
}

}  // namespace zarvi::shell
