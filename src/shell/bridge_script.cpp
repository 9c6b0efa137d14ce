/*
 * Builds the user script that gives a page its command call function, by putting the origin,
 * endpoints, token and route into a fixed JavaScript template. In the page, invoke() sends raw
 * bytes through fetch at once; other arguments become JSON and go as one script message of four
 * parts split by line feeds: token, name, headers, arguments. settle() then acts on the reply's
 * first character: "=" is parsed as the JSON value, "!" rejects, "#" fetches a raw answer, and ">"
 * repeats the call through fetch. Without a message handler, JSON calls use fetch as well.
 */
#include "shell/bridge_script.h"

#include <string_view>

#include "shell/app_origin.h"
#include "shell/ipc_message.h"
#include "shell/reply.h"

namespace zarvi::shell {

namespace {

// Each @NAME@ is filled in once, by bridge_script() below.
constexpr std::string_view kTemplate = R"JS((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__ZARVI__")) return;
  // A page of another origin that frames an application page controls what the user sees of
  // it (its size, visibility, what lies over it): there the page gets no bridge, stops before
  // any script of its own runs, and leaves an empty document.
  // NOTE: WebKitGTK applies neither `frame-ancestors` nor X-Frame-Options to pages of a custom
  // scheme, so the page cannot be refused before it loads.
  var ancestors = location.ancestorOrigins;
  for (var i = 0; ancestors && i < ancestors.length; i++) {
    if (ancestors[i] !== "@ORIGIN@") {
      window.stop();
      location.replace("about:blank");
      return;
    }
  }
  var nativeFetch = window.fetch.bind(window);
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var endpoint = "@ENDPOINT@";
  var answerEndpoint = "@ANSWER_ENDPOINT@";
  var tokenHeader = "@TOKEN_HEADER@";
  var token = "@TOKEN@";
  var unanswered = "@UNANSWERED@";
  var postMessage = null;
  if (@MESSAGES@) {
    try {
      var handler = window.webkit.messageHandlers["@HANDLER@"];
      if (handler) postMessage = handler.postMessage.bind(handler);
    } catch (e) {}
  }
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
      try { message = parse(text); } catch (e) {}
      throw message;
    });
  }
  function post(address, headers, body) {
    headers.set(tokenHeader, token);
    return nativeFetch(address, {
      method: "POST", headers: headers, body: body, cache: "no-store",
      credentials: "omit", redirect: "error", referrerPolicy: "no-referrer"
    }).then(answer);
  }
  function viaFetch(name, headers, body, type) {
    headers = headers || new Headers();
    headers.set("content-type", type);
    return post(endpoint + encodeURIComponent(name), headers, body);
  }
  // The reply's first character says what follows (ipc_message.h).
  function settle(reply, name, headers, text) {
    if (typeof reply !== "string" || reply.length === 0) throw unanswered;
    var rest = reply.slice(1);
    switch (reply.charAt(0)) {
      case "=": return parse(rest);
      case "!": throw rest;
      case "#": return post(answerEndpoint + rest, new Headers(), undefined);
      case ">": return viaFetch(name, headers, text, "application/json");
    }
    throw unanswered;
  }
  // A message the shell refused rejects with the bare text, as the fetch route does.
  function refused(error) {
    throw error !== null && typeof error === "object" && "message" in error ? String(error.message) : error;
  }
  function invoke(command, args, options) {
    try {
      var headers = options && options.headers ? new Headers(options.headers) : null;
      var name = String(command);
      if (isRaw(args)) return viaFetch(name, headers, args, "application/octet-stream");
      var text = stringify(args === undefined ? {} : args);
      if (postMessage === null) return viaFetch(name, headers, text, "application/json");
      // Names that no request path can carry are refused here as on the fetch route.
      encodeURIComponent(name);
      var list = "";
      if (headers !== null) {
        // Through a request, so that the headers a fetch would drop are dropped here too.
        var pairs = [];
        new Request(endpoint, { method: "POST", headers: headers }).headers.forEach(function (value, key) {
          pairs.push(key, value);
        });
        if (pairs.length > 0) list = stringify(pairs);
      }
      var message = token + "\n" + stringify(name) + "\n" + list + "\n" + (text === undefined ? "" : text);
      return postMessage(message).then(function (reply) {
        return settle(reply, name, headers, text);
      }, refused);
    } catch (e) {
      return Promise.reject(e);
    }
  }
  Object.defineProperty(window, "__ZARVI__", {
    value: Object.freeze({ invoke: invoke }), enumerable: false, configurable: false, writable: false
  });
})();
)JS";

// Replaces only the first occurrence, so a placeholder used twice in the template would keep its
// second copy. A name missing from the template makes find() return npos and replace() throw
// std::out_of_range. The closing "@" is part of the search, so "@TOKEN@" does not hit
// "@TOKEN_HEADER@".
void fill(std::string& script, std::string_view name, std::string_view value) {
  const std::size_t at = script.find(name);
  script.replace(at, name.size(), value);
}

}  // namespace

// The script compares each ancestor with the origin by string equality, so kAppOrigin has to be
// spelled as the browser serializes an origin, without a trailing slash.
std::string bridge_script(const IpcToken& token, BridgeRoute route) {
  std::string script(kTemplate);
  // Every value is a constant of ours or hex digits: nothing to escape.
  fill(script, "@ORIGIN@", kAppOrigin);
  // The page appends encodeURIComponent(name): "plugin:a|b" is posted to this prefix plus
  // "plugin%3Aa%7Cb", and a "/" in a name cannot add a path segment.
  fill(script, "@ENDPOINT@", std::string(kAppOrigin) + std::string(kIpcPathPrefix));
  // settle() appends the text after "#" here as it is, without encoding it.
  fill(script, "@ANSWER_ENDPOINT@", std::string(kAppOrigin) + std::string(kIpcAnswerPathPrefix));
  fill(script, "@TOKEN_HEADER@", kIpcTokenHeader);
  // Goes into a header of each bridge fetch and into the first line of each message, which
  // read_ipc_message() cuts at the first line feed, so the token must not contain one.
  fill(script, "@TOKEN@", token.text());
  fill(script, "@UNANSWERED@", kUnansweredMessage);
  // Stands unquoted in the template and so becomes a boolean literal. With "false", postMessage
  // stays null and invoke() takes viaFetch() for JSON calls too.
  fill(script, "@MESSAGES@", route == BridgeRoute::Messages ? "true" : "false");
  fill(script, "@HANDLER@", kIpcMessageHandler);
  return script;
}

}  // namespace zarvi::shell
