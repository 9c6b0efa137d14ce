/*
 * Keeps a list of which webview listens for which event and passes emitted events on by running a
 * script in each listening page. Every command goes through one function that first checks the
 * event name, then changes the list or delivers. Nothing tells the module that a page has gone, so
 * stale entries are removed at the next delivery.
 */
#include "shell/plugins/event_module.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/app.h"

namespace zarvi::shell::plugins {

namespace {

using nlohmann::json;

// The label finds the window, while the webview id tells whether it still holds the webview that
// subscribed.
struct Listener {
  std::uint64_t id = 0;
  std::string event;
  std::string webview_label;
  WebviewId webview_id{};
};

// Accepts ASCII letters and digits plus four signs, so "file:saved" passes, while "file saved" and
// an empty name do not.
bool valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

Result<std::string> event_argument(const base::Args& args) {
  std::string event = ZARVI_TRY(args.get<std::string>("event"));
  if (!valid_event_name(event)) {
    return fail("invalid args `event` for command `" + args.command() +
                "`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  return event;
}

// Listeners live on the main thread, where every framework command runs.
class EventModule final : public Plugin {
 public:
  std::string_view name() const override { return "event"; }

  Handled invoke(App& app, std::string_view command, Invocation& call) override {
    if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to") return Handled::No;
    call.responder().respond(run(app, command, call));
    return Handled::Yes;
  }

 private:
  Result<json> run(App& app, std::string_view command, const Invocation& call) {
    // A raw body is replaced by null JSON, because std::get would throw on bytes.
    const base::Args args(std::string(command), call.has_raw_body() ? json() : std::get<json>(call.payload()));
    const std::string event = ZARVI_TRY(event_argument(args));
    if (command == "listen") {
      // Ids start at 1 and are not reused, so an old id cannot remove a newer listener.
      listeners_.push_back({.id = ++last_id_, .event = event, .webview_label = call.caller().webview_label,
                            .webview_id = call.caller().webview_id});
      return json(last_id_);
    }
    if (command == "unlisten") {
      const std::uint64_t id = ZARVI_TRY(args.get<std::uint64_t>("eventId"));
      // Both id and event have to match. Removing an unknown listener is no error.
      std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
      return json(nullptr);
    }
    std::optional<std::string> target;
    if (command == "emit_to") target = ZARVI_TRY(args.get<std::string>("target"));
    const json* given = std::get_if<json>(&call.payload());
    const bool has_payload = given != nullptr && given->is_object() && given->contains("payload");
    // An absent payload is delivered as null.
    deliver(app, event, target, has_payload ? (*given)["payload"] : json());
    return json(nullptr);
  }

  void deliver(App& app, const std::string& event, const std::optional<std::string>& target, const json& payload) {
    // A listener whose webview is gone (or was replaced under the same label) is forgotten.
    std::erase_if(listeners_, [&app](const Listener& l) {
      const std::optional<Window> window = app.window(l.webview_label);
      return !window || window->webview_id() != l.webview_id;
    });
    for (const Listener& listener : listeners_) {
      // Without a target every listener of the event gets it, including the sender's own page.
      if (listener.event != event || (target && *target != listener.webview_label)) continue;
      const json message{{"event", event}, {"id", listener.id}, {"payload", payload}};
      // A page without the receiving function ignores the script. The dump escapes non-ASCII
      // characters and replaces invalid UTF-8, which would otherwise throw.
      const std::string script = "window.__zarviEvent && window.__zarviEvent(" +
                                 message.dump(-1, ' ', true, json::error_handler_t::replace) + ");";
      // A failed eval is ignored so that the remaining listeners are still served.
      if (std::optional<Window> window = app.window(listener.webview_label)) (void)window->eval(script);
    }
  }

  std::vector<Listener> listeners_;
  std::uint64_t last_id_ = 0;
};

}  // namespace

std::unique_ptr<Plugin> event_module() { return std::make_unique<EventModule>(); }

}  // namespace zarvi::shell::plugins
