/*
 * Opens, drives and closes one browser tab by sending DevTools calls over a shared Connection.
 * open() creates a blank target, attaches to it and turns on the events that navigation depends
 * on; the session id it gets then goes with the calls made through send(). Creating, attaching and
 * closing go to the browser itself, with an empty session. start_navigation() subscribes before it
 * sends and hands the subscription to a Navigation, which navigate() waits on.
 */
#include "capture/devtools/tab.h"

namespace zarvi::capture::devtools {

namespace {

Result<std::string> text_of(const Json& reply, const char* key, std::string_view method) {
  const auto found = reply.find(key);
  if (found == reply.end() || !found->is_string()) {
    return fail("the browser's answer to " + std::string(method) + " has no " + key);
  }
  return found->get<std::string>();
}

// The text of a script's exception as the console would show it ("Error: boom"), else the
// browser's short summary.
std::string exception_text(const Json& details) {
  if (const auto exception = details.find("exception"); exception != details.end() && exception->is_object()) {
    if (const auto description = exception->find("description");
        description != exception->end() && description->is_string()) {
      return description->get<std::string>();
    }
    // A thrown string comes with a value and no description, so `throw "x"` gives "Uncaught x"; a
    // value that is not a string is written as JSON.
    if (const auto value = exception->find("value"); value != exception->end()) {
      return "Uncaught " + (value->is_string() ? value->get<std::string>() : value->dump());
    }
  }
  if (const auto text = details.find("text"); text != details.end() && text->is_string()) {
    return text->get<std::string>();
  }
  return "the script threw an exception";
}

}  // namespace

Result<Tab> Tab::open(std::shared_ptr<Connection> connection, Deadline deadline) {
  const Json created = ZARVI_TRY(connection->call("Target.createTarget", {{"url", "about:blank"}}, "", deadline));
  std::string target_id = ZARVI_TRY(text_of(created, "targetId", "Target.createTarget"));
  // A tab that cannot be made ready is closed again rather than left behind in the browser.
  const auto abandon = [&](std::string error) -> Result<Tab> {
    (void)connection->call("Target.closeTarget", {{"targetId", target_id}}, "", deadline);
    return fail(std::move(error));
  };
  // With flatten, the session's messages travel on this same connection, marked by a top-level
  // sessionId, which is what call() writes and deliver() reads.
  auto attached = connection->call("Target.attachToTarget", {{"targetId", target_id}, {"flatten", true}}, "", deadline);
  if (!attached) return abandon(std::move(attached).error());
  auto session_id = text_of(*attached, "sessionId", "Target.attachToTarget");
  if (!session_id) return abandon(std::move(session_id).error());
  // connection and target_id are copied, not moved, because abandon() refers to both and may still
  // run below.
  Tab tab(connection, target_id, std::move(*session_id));
  // Without these the browser would not report the load and crash events that Navigation::wait()
  // looks for.
  for (const auto& [method, params] : {std::pair<const char*, Json>{"Page.enable", Json::object()},
                                       {"Page.setLifecycleEventsEnabled", {{"enabled", true}}},
                                       {"Inspector.enable", Json::object()}}) {
    if (auto enabled = tab.send(method, params, deadline); !enabled) return abandon(std::move(enabled).error());
  }
  return tab;
}

Result<Json> Tab::send(std::string_view method, const Json& params, std::optional<Deadline> deadline) {
  return connection_->call(method, params, session_id_, deadline.value_or(default_deadline()));
}

Result<Navigation> Tab::start_navigation(std::string_view url) {
  EventSubscription events = subscribe_navigation_events(*connection_, session_id_);
  const Json reply = ZARVI_TRY(send("Page.navigate", {{"url", std::string(url)}}));
  // A navigation that fails, for example on an unknown host, still comes as an ordinary reply,
  // with the reason in errorText.
  if (const auto error = reply.find("errorText"); error != reply.end() && error->is_string() && !error->empty()) {
    return fail(error->get<std::string>());
  }
  std::string frame_id = ZARVI_TRY(text_of(reply, "frameId", "Page.navigate"));
  // Stays empty when the reply has no loaderId, which makes Navigation::wait() return at once.
  std::string loader_id;
  if (const auto loader = reply.find("loaderId"); loader != reply.end() && loader->is_string()) {
    loader_id = loader->get<std::string>();
  }
  return Navigation(std::move(events), std::move(frame_id), std::move(loader_id));
}

Result<void> Tab::navigate(std::string_view url, std::optional<Deadline> deadline) {
  const Deadline until = deadline.value_or(default_deadline());
  Navigation navigation = ZARVI_TRY(start_navigation(url));
  return navigation.wait(until);
}

Result<Json> Tab::evaluate(std::string_view expression, AwaitPromise await_promise, std::optional<Deadline> deadline) {
  Json reply = ZARVI_TRY(send("Runtime.evaluate",
                              {{"expression", std::string(expression)},
                               {"returnByValue", true},
                               {"awaitPromise", await_promise == AwaitPromise::Yes}},
                              deadline));
  // An exception in the script does not fail the call itself, and such a reply can carry a result
  // as well, so this is checked first.
  if (const auto details = reply.find("exceptionDetails"); details != reply.end()) return fail(exception_text(*details));
  if (const auto result = reply.find("result"); result != reply.end() && result->is_object()) {
    // For `1 + 2` this is an object with type "number" and value 3, not the bare 3.
    return std::move(*result);
  }
  return fail("the browser's answer to Runtime.evaluate has no result");
}

Result<void> Tab::bring_to_front() {
  ZARVI_TRY(send("Page.bringToFront"));
  return {};
}

Result<void> Tab::close() {
  ZARVI_TRY(connection_->call("Target.closeTarget", {{"targetId", target_id_}}, "", default_deadline()));
  return {};
}

}  // namespace zarvi::capture::devtools
