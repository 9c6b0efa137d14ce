// One tab (a page target) of a browser, attached over a flat session: DevTools methods on it,
// navigation with a wait for the load, script evaluation, bringing it to the front and closing it.
// Waits without an explicit deadline give up after the tab's default timeout. Dropping the handle
// leaves the tab open; a tab outliving its browser fails every call.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "capture/devtools/connection.h"
#include "capture/devtools/navigation.h"

namespace zarvi::capture::devtools {

enum class AwaitPromise { Yes, No };

inline constexpr std::chrono::milliseconds kDefaultTabTimeout = std::chrono::seconds(30);

class Tab {
 public:
  // Opens about:blank in a new target, attaches to it and enables the page events navigation
  // waits for.
  [[nodiscard]] static Result<Tab> open(std::shared_ptr<Connection> connection, Deadline deadline);

  void set_default_timeout(std::chrono::milliseconds timeout) noexcept { default_timeout_ = timeout; }

  // Any DevTools method on this tab's session; the reply's result object.
  [[nodiscard]] Result<Json> send(std::string_view method, const Json& params = Json::object(),
                                  std::optional<Deadline> deadline = std::nullopt);

  // Starts loading `url` (the error is the browser's, such as "net::ERR_CONNECTION_REFUSED") and
  // answers the navigation to wait on.
  [[nodiscard]] Result<Navigation> start_navigation(std::string_view url);
  // Both: started, and loaded.
  [[nodiscard]] Result<void> navigate(std::string_view url, std::optional<Deadline> deadline = std::nullopt);

  // Runtime.evaluate with the value returned by value: the result's remote object ("type", and
  // "value" when it has one). A thrown exception is an error with its description.
  [[nodiscard]] Result<Json> evaluate(std::string_view expression, AwaitPromise await_promise,
                                      std::optional<Deadline> deadline = std::nullopt);

  [[nodiscard]] Result<void> bring_to_front();
  // Closes the tab without running the page's unload handlers.
  [[nodiscard]] Result<void> close();

  [[nodiscard]] const std::string& target_id() const noexcept { return target_id_; }
  [[nodiscard]] const std::string& session_id() const noexcept { return session_id_; }
  [[nodiscard]] Deadline default_deadline() const { return std::chrono::steady_clock::now() + default_timeout_; }

 private:
  Tab(std::shared_ptr<Connection> connection, std::string target_id, std::string session_id)
      : connection_(std::move(connection)), target_id_(std::move(target_id)), session_id_(std::move(session_id)) {}

  std::shared_ptr<Connection> connection_;
  std::string target_id_;
  std::string session_id_;
  std::chrono::milliseconds default_timeout_ = kDefaultTabTimeout;
};

}  // namespace zarvi::capture::devtools
