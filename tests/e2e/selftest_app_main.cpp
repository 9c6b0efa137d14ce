// The program the e2e tests drive: a small application built on the shell that opens the
// configured main window on the stand-in web application and answers a few test commands. The
// test sends one JSON request per line on standard input and reads one JSON line per answer or
// event on standard output (page console lines, when forwarded, are there too).
//
//   zarvi_shell_selftest_app [--fail-setup] [--no-assets] [--context-access]
//
// --context-access: the program's own access table, file-system scope and plugins instead of the
// "selftest" plugin (see access_selftest_setup.h).
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/terminate_handler.h"
#include "context/asset_table.h"
#include "context/catalog_asset_provider.h"
#include "e2e/access_selftest_setup.h"
#include "e2e/harness/app_side.h"
#include "shell/app.h"
#include "shell/app_builder.h"
#include "shell/command_task.h"

namespace zarvi::e2e {
namespace {

using nlohmann::json;
using shell::App;
using shell::Handled;
using shell::Invocation;

// Managed state of the test program.
struct CallCounter {
  // Atomic, so that each selftest_count call gets a number of its own whichever thread it runs on.
  std::atomic<int> calls{0};
};

// Responders the page left with the program until the test releases them.
struct HeldAnswers {
  // Guards held, which selftest_hold fills and the "release" request empties.
  std::mutex mutex;
  std::vector<shell::Responder> held;
};

json caller_json(const shell::Caller& caller) {
  return {{"window", caller.window_label},
          {"webview", caller.webview_label},
          {"webviewId", static_cast<std::uint64_t>(caller.webview_id)}};
}

// A raw body is reported by its size alone, as {"rawSize": n}; otherwise the payload must hold
// JSON, since std::get throws on another alternative.
json payload_json(const Invocation& call) {
  if (call.has_raw_body()) return json{{"rawSize", call.raw_body().size()}};
  return std::get<json>(call.payload());
}

// Answers a page's command by its exact name, so case and trailing spaces count. Handled::No is
// kept for unknown names, which the page then sees rejected as "Command nope not found".
// Handled::Yes does not mean that the answer is already out: several branches move the responder
// away and let a task, a callback or a later request settle it.
Handled handle_command(App& app, Invocation& call) {
  const std::string& name = call.command();
  if (name == "selftest_loaded") {
    // The event line is what a test waits for to know that the page has loaded; resolving
    // afterwards merely settles the page's promise.
    emit({{"event", "loaded"}, {"caller", caller_json(call.caller())}, {"page", payload_json(call)}});
    call.responder().resolve(nullptr);
  } else if (name == "selftest_echo") {
    call.responder().resolve(json{{"args", payload_json(call)}, {"caller", caller_json(call.caller())}});
  } else if (name == "selftest_echo_task") {
    // The whole call moves into the task, responder included, so neither call nor name may be read
    // after this statement.
    shell::spawn_command(app, std::move(call), [](Invocation& task_call) {
      task_call.responder().resolve(json{{"args", payload_json(task_call)}, {"onWorker", true}});
    });
  } else if (name == "selftest_raw_info") {
    call.responder().resolve(json{{"raw", call.has_raw_body()},
                                  {"size", call.raw_body().size()},
                                  {"xFile", call.header("x-file").value_or("")},
                                  {"sum", [&] {
                                     // A rolling sum that depends on byte order and wraps modulo
                                     // 2^64: bytes 3 and 10 give 3, then 3 * 31 + 10 = 103. It
                                     // goes out as text because a JavaScript number is exact only
                                     // up to 2^53.
                                     std::uint64_t sum = 0;
                                     for (const std::uint8_t b : call.raw_body()) sum = sum * 31 + b;
                                     return std::to_string(sum);
                                   }()}});
  } else if (name == "selftest_raw_echo") {
    call.responder().resolve_raw(call.raw_body());
  } else if (name == "selftest_raw_answer") {
    // Raw bytes for JSON arguments: {"size": n} gives n bytes of (i * 7 + 3) & 255.
    shell::Bytes bytes(call.args().get<std::optional<std::size_t>>("size").value_or(std::nullopt).value_or(0));
    // The pattern starts 3, 10, 17, reaches 255 at i = 36 and wraps to 6 at i = 37, so shifted or
    // missing bytes show up.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) & 255);
    call.responder().resolve_raw(std::move(bytes));
  } else if (name == "selftest_answer") {
    // {"error": text} rejects with the text; otherwise resolves `value` (null when absent).
    const json args = payload_json(call);
    if (args.is_object() && args.contains("error")) {
      call.responder().reject(args["error"].get<std::string>());
    } else {
      // json::value throws on anything but an object, so array or scalar arguments are caught here
      // and resolve to null.
      call.responder().resolve(args.is_object() ? args.value("value", json()) : json());
    }
  } else if (name == "selftest_headers") {
    // Starting from an object makes a call without headers answer {} instead of null. A repeated
    // header name keeps its last value.
    json headers = json::object();
    for (const shell::Header& h : call.headers()) headers[h.name] = h.value;
    call.responder().resolve(headers);
  } else if (name == "selftest_drop") {
    // Handled, but nobody answers: the shell answers for the dropped responder.
  } else if (name == "selftest_throw") {
    // Leaves through the shell, which turns the exception's text into the rejection "selftest
    // failure".
    throw std::runtime_error("selftest failure");
  } else if (name == "selftest_throw_posted" || name == "selftest_throw_evaluated" ||
             name == "selftest_throw_snapshot") {
    // The answer travels in a callback of the loop that throws; the edge must still answer.
    auto thrower = [responder = std::move(call.responder()), name](auto&&...) {
      throw std::runtime_error(name + " failure");
    };
    std::optional<shell::Window> window = app.window(call.caller().window_label);
    // Without the caller's window there is nothing to evaluate or snapshot, so those two variants
    // fall back to the posted one.
    if (name == "selftest_throw_posted" || !window) {
      app.post_to_main(std::move(thrower));
    } else if (name == "selftest_throw_evaluated") {
      window->evaluate("return 1;", std::move(thrower));
    } else {
      window->snapshot_png(std::move(thrower));
    }
  } else if (name == "selftest_count") {
    // fetch_add returns the old value, so the first call ever answers 1.
    call.responder().resolve(app.state<CallCounter>().calls.fetch_add(1) + 1);
  } else if (name == "selftest_hold") {
    HeldAnswers& held = app.state<HeldAnswers>();
    std::lock_guard lock(held.mutex);
    // Moving the responder into managed state keeps it alive past this call. Were it left in the
    // call, it would be dropped and answered with an internal error, as in selftest_drop.
    held.held.push_back(std::move(call.responder()));
    // Tells the test that the answer is parked, so that a following "release" finds it.
    emit({{"event", "held"}, {"caller", caller_json(call.caller())}});
  } else {
    return Handled::No;
  }
  return Handled::Yes;
}

// Framework commands of a plugin named "selftest".
class SelftestPlugin : public shell::Plugin {
 public:
  std::string_view name() const override { return "selftest"; }
  Result<void> initialize(App&) override {
    emit({{"event", "plugin-initialized"}});
    return {};
  }
  Handled invoke(App&, std::string_view command, Invocation& call) override {
    // Any other command is declined, which is how "missing" passes the access check and still ends
    // as "not found".
    if (command != "ping") return Handled::No;
    call.responder().resolve("pong");
    return Handled::Yes;
  }
  void on_run_event(App&, const shell::RunEvent& event) override {
    // Reports the exit code on the plugin's own event, so a test can tell that plugins hear of the
    // exit as well as the run callback.
    if (event.kind == shell::RunEventKind::Exit) emit({{"event", "plugin-exit"}, {"code", event.exit_code}});
  }
};

// Lets through two framework commands, from the window "main" only.
Result<void> check_access(const shell::AccessRequest& request) {
  // "missing" is granted although the plugin does not know it: the page must then get "not found",
  // while a name outside this pair gets "not allowed by ACL".
  const bool granted = request.name == "plugin:selftest|ping" || request.name == "plugin:selftest|missing";
  if (granted && request.caller.window_label == "main") return {};
  return fail(shell::command_not_allowed_message(request.name));
}

// Reports the end of every page load of the top frame (also after reloads).
constexpr const char* kLoadReporter = R"JS(
addEventListener("load", function () {
  if (window.__ZARVI__) window.__ZARVI__.invoke("selftest_loaded", {href: location.href, title: document.title});
});
)JS";

// Builds a window configuration from a test's JSON. Absent keys give an 800 x 600 window on
// index.html that is visible, takes the focus and is on screen.
shell::WindowConfig window_from_json(const json& spec) {
  shell::WindowConfig config;
  config.label = spec.value("label", "");
  config.url = spec.value("url", "index.html");
  config.title = spec.value("title", "");
  config.size = {spec.value("width", 800), spec.value("height", 600)};
  // Size and position come in pairs: a spec with minWidth must also carry minHeight, and one with
  // x must carry y, because operator[] on a const json requires the key to exist.
  if (spec.contains("minWidth")) config.min_size = shell::Size{spec["minWidth"], spec["minHeight"]};
  if (spec.contains("x")) config.position = shell::Position{spec["x"], spec["y"]};
  if (!spec.value("visible", true)) config.visibility = shell::Visibility::Hidden;
  if (!spec.value("focus", true)) config.focus = shell::Focus::Leave;
  if (spec.value("offscreen", false)) config.surface = shell::Surface::Offscreen;
  // The load reporter goes in for each window built here, ahead of the test's own scripts; without
  // it no "loaded" event would come from the window.
  config.init_scripts.push_back(kLoadReporter);
  for (const json& script : spec.value("initScripts", json::array())) config.init_scripts.push_back(script);
  return config;
}

// {"popups": true}: the window's window.open("about:blank") opens a popup labelled
// "{label}-popup"; any other window.open is refused.
shell::WindowHandlers handlers_from_json(App& app, const json& spec) {
  shell::WindowHandlers handlers;
  if (!spec.value("popups", false)) return handlers;
  // The handler outlives spec, so it copies the label; app is held by reference and has to outlive
  // the window. A window "main" gets the popup "main-popup".
  handlers.on_new_window = [&app, label = spec.value("label", "")](const shell::NewWindowRequest& request) {
    std::optional<shell::Window> popup;
    if (request.url != "about:blank") return popup;
    Result<shell::Window> made = app.create_window(
        {.label = label + "-popup", .url = request.url, .menu_bar = shell::MenuBar::None, .popup_of = request.popup_of});
    // A popup that could not be created looks to the page like a refused one: both return an empty
    // optional.
    if (made) popup = *made;
    return popup;
  };
  return handlers;
}

// A property that cannot be read becomes a placeholder (-1, false or an empty text), so one
// failing query does not cost the test the rest of the description.
json describe(const shell::Window& window) {
  const auto size = window.size();
  const auto position = window.position();
  return {{"label", window.label()},
          {"webviewId", static_cast<std::uint64_t>(window.webview_id())},
          {"title", window.title().value_or("")},
          {"visible", window.is_visible().value_or(false)},
          {"width", size ? size->width : -1},
          {"height", size ? size->height : -1},
          {"x", position ? position->x : -1},
          {"y", position ? position->y : -1},
          {"url", window.url().value_or("")}};
}

// Writes the reply line for a request: "value" when ok is true, "error" when it is false. The id
// is echoed so that the test can match replies that callbacks send later and in another order.
void answer(const json& id, Result<json> result) {
  if (result) {
    emit({{"id", id}, {"ok", true}, {"value", *result}});
  } else {
    emit({{"id", id}, {"ok", false}, {"error", result.error()}});
  }
}

// Requests that name no label mean "main". An unknown label is an error value, which the callers
// pass on as the reply.
Result<shell::Window> find_window(App& app, const json& request) {
  const std::string label = request.value("label", "main");
  std::optional<shell::Window> window = app.window(label);
  if (!window) return fail("no window labelled " + label);
  return *window;
}

// One request of the test, on the main thread.
void serve_request(App& app, const json& request) {
  const json id = request.value("id", json());
  const std::string op = request.value("op", "");
  if (op == "eval") {
    auto window = find_window(app, request);
    if (!window) return answer(id, fail(window.error()));
    window->evaluate(request.value("body", ""), [id](Result<std::string> value) {
      if (!value) return answer(id, fail(value.error()));
      // With exceptions switched off, text that is no JSON gives a discarded value instead of
      // throwing inside the callback.
      answer(id, json::parse(*value, nullptr, false));
    });
  } else if (op == "open") {
    // Creation is synchronous here: the reply carries the new webview id, while the end of the
    // page load follows as a separate "loaded" event.
    auto window = app.create_window(window_from_json(request["window"]), handlers_from_json(app, request["window"]));
    if (!window) return answer(id, fail(window.error()));
    answer(id, json{{"webviewId", static_cast<std::uint64_t>(window->webview_id())}});
  } else if (op == "windows") {
    json all = json::array();
    for (const shell::Window& w : app.windows()) all.push_back(describe(w));
    answer(id, all);
  } else if (op == "describe") {
    auto window = find_window(app, request);
    if (!window) return answer(id, fail(window.error()));
    answer(id, describe(*window));
  } else if (op == "destroy" || op == "close" || op == "retitle") {
    auto window = find_window(app, request);
    if (!window) return answer(id, fail(window.error()));
    // The three operations share one result type, so the lookup before and the reply after are
    // written once.
    const Result<void> done = op == "destroy" ? window->destroy()
                              : op == "close" ? window->close()
                                              : window->set_title(request.value("title", ""));
    if (!done) return answer(id, fail(done.error()));
    answer(id, json(true));
  } else if (op == "snapshot") {
    auto window = find_window(app, request);
    if (!window) return answer(id, fail(window.error()));
    window->snapshot_png([id, path = request.value("path", "")](Result<shell::Bytes> png) {
      if (!png) return answer(id, fail(png.error()));
      // The temporary stream closes at the end of this statement, so writing is over before the
      // reply tells the test to look at the file.
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                  static_cast<std::streamsize>(png->size()));
      answer(id, json{{"bytes", png->size()}});
    });
  } else if (op == "release") {
    HeldAnswers& held = app.state<HeldAnswers>();
    std::vector<shell::Responder> answers;
    {
      std::lock_guard lock(held.mutex);
      // Swapping empties the shared list in one step and keeps the lock short. The responders are
      // then resolved without the mutex, so a page that calls selftest_hold again is not blocked
      // by it.
      answers.swap(held.held);
    }
    for (shell::Responder& r : answers) r.resolve("released");
    // The number of answers released, which is 0 when none were held.
    answer(id, json(answers.size()));
  } else if (op == "spawn-blocking") {
    // A blocking task that posts back to the main thread, where windows may be looked at.
    app.spawn_blocking([&app, id] {
      // The window list is read inside the posted task, not on the worker, and the reply is sent
      // from there too.
      app.post_to_main([&app, id] { answer(id, json{{"windows", app.windows().size()}}); });
    });
  } else if (op == "throw-unknown") {
    // Not a library exception: the main-thread task's edge ends the process.
    throw 42;
  } else if (op == "exit") {
    // No reply line is written for this operation; the test sees the exit event with its code
    // instead.
    app.exit(request.value("code", 0));
  } else {
    answer(id, fail("unknown op " + op));
  }
}

// Finds nothing for any path, so the program can be run as if the web application were absent.
class NoAssets : public shell::AssetProvider {
 public:
  std::optional<shell::ServedAsset> serve(std::string_view) const override { return std::nullopt; }
};

// Reads the flags, fills the configuration, then wires the builder and runs the app. Unknown
// arguments are ignored. Errors while setting up access or building go to standard error with
// status 1, leaving standard output to the JSON lines.
int run(int argc, char** argv) {
  bool fail_setup = false;
  bool no_assets = false;
  bool context_access = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fail-setup") == 0) fail_setup = true;
    if (std::strcmp(argv[i], "--no-assets") == 0) no_assets = true;
    if (std::strcmp(argv[i], "--context-access") == 0) context_access = true;
  }

  shell::AppConfig config;
  if (no_assets) {
    config.assets = std::make_shared<NoAssets>();
  } else {
    config.assets = std::make_shared<context::CatalogAssetProvider>(context::embedded_asset_table());
  }
  shell::WindowConfig main_window = window_from_json(
      {{"label", "main"}, {"url", "index.html"}, {"title", "Zarvi"}, {"width", 1200}, {"height", 800}});
  main_window.min_size = shell::Size{300, 300};
  config.windows.push_back(std::move(main_window));

  shell::AppBuilder builder;
  if (context_access) {
    // The context's access replaces the selftest plugin and check_access together, so with this
    // flag "plugin:selftest|ping" has no plugin registered here.
    if (const Result<void> added = add_context_access(builder); !added) {
      std::fprintf(stderr, "zarvi: cannot set up the context's access: %s\n", added.error().c_str());
      return 1;
    }
  } else {
    builder.plugin(std::make_unique<SelftestPlugin>()).access_check(check_access);
  }
  auto app = builder
                 .manage<CallCounter>()
                 .manage<HeldAnswers>()
                 .on_command(handle_command)
                 .setup([fail_setup](App& app) -> Result<void> {
                   // A requested failure returns before the "setup" event and before standard
                   // input is served, so neither happens in that run.
                   if (fail_setup) return fail("the self-test was asked to fail");
                   emit({{"event", "setup"}, {"windows", app.windows().size()}});
                   serve_stdin_requests(app, serve_request);
                   return {};
                 })
                 .build(std::move(config));
  if (!app) {
    std::fprintf(stderr, "zarvi: error while building the self-test app: %s\n", app.error().c_str());
    return 1;
  }
  (*app)->run([](App&, const shell::RunEvent& event) {
    // Ready becomes "ready" and any other kind "exit"; both lines carry the event's exit code.
    emit({{"event", event.kind == shell::RunEventKind::Ready ? "ready" : "exit"}, {"code", event.exit_code}});
  });
}

}  // namespace
}  // namespace zarvi::e2e

int main(int argc, char** argv) {
  // Installed before anything else runs, so that it covers the argument parsing and setup as well
  // as the main loop.
  zarvi::base::install_terminate_handler();
  return zarvi::e2e::run(argc, argv);
}
