/*
 * Assembles the job window's script from fixed JavaScript and the values of the request. The error
 * hooks and the catalog check all report through __li.
 */
#include "automation/cli_job/bridge_script.h"

#include <nlohmann/json.hpp>

#include "base/json_write.h"

namespace zarvi::automation::cli_job {

namespace {

// Argument bytes need not be UTF-8; the written literal has U+FFFD for them.
std::string json_string(std::string_view text) { return base::to_json_text(nlohmann::json(std::string(text))); }

}  // namespace

// Request values enter as JSON literals, so a quote or backslash in a path or id stays inside its
// string.
std::string bridge_script(const RunRequest& request) {
  const std::string id = json_string(request.tool_id);
  std::string script;
  // For output "qr.png" this gives {"output":"qr.png","stdout":false}; without an output the field
  // is null.
  script += "window.__ZARVI_CLI__ = {\"output\":";
  script += request.output ? json_string(*request.output) : "null";
  script += ",\"stdout\":";
  script += request.to_stdout ? "true" : "false";
  script += "};\n";
  // Swallows a throwing invoke, so reporting an error cannot raise another one.
  script += "function __li(c,a){try{return ";
  script += kShellInvokeFunction;
  script += "(c,a);}catch(e){return null;}}\n";
  script +=
      "(function(){var oe=console.error;console.error=function(){__li('cli_log',{level:'error',msg:Array."
      "prototype.map.call(arguments,String).join(' ')});return oe.apply(console,arguments);};})();\n";
  script +=
      "addEventListener('unhandledrejection',function(e){var r=e&&e.reason;__li('cli_log',{level:'error',"
      "msg:'unhandledrejection: '+((r&&r.message)||String(r))});});\n";
  script +=
      "addEventListener('error',function(e){__li('cli_log',{level:'error',msg:'error: '+((e&&e.message)||"
      "String(e&&e.error||''))});});\n";
  // A catalog without the id, or without a tools list, fails the job. A failed fetch or unreadable
  // JSON ends in the empty catch and fails nothing.
  script +=
      "fetch('/catalog/tools/index.json').then(function(r){return r.json();}).then(function(j){var "
      "ids=((j&&j.tools)||[]).map(function(t){return t.id;});if(ids.indexOf(";
  script += id;
  script += ")<0){__li('cli_fail',{message:'unknown tool \"'+";
  script += id;
  script += "+'\". Run `--help`, or `npm run cli` in the repo to list tools.'});}}).catch(function(){});\n";
  return script;
}

}  // namespace zarvi::automation::cli_job
