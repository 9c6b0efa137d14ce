// One DevTools connection over the browser's pipe pair: commands go out on one descriptor as
// NUL-ended JSON under a write lock, a thread of its own reads replies and events from the other.
// A call waits for the reply with its id; events reach subscriptions made beforehand, so an event
// that comes between a command and the wait for it is never lost. When the pipe closes (the browser
// ended) or the connection is closed, every waiting call fails at once, and so does every later one;
// when the browser detaches a session (its tab closed), the same holds for that session.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/unique_fd.h"
#include "capture/devtools/message_splitter.h"

namespace zarvi::capture::devtools {

using Json = nlohmann::json;
using Deadline = std::chrono::steady_clock::time_point;

struct Event {
  std::string method;
  std::string session;  // empty: the browser itself
  Json params;
};

struct ConnectionShared;

// The events of one session (and of chosen methods) from the moment of subscribing, kept in order
// until taken. Dropping it stops the collection.
class EventSubscription {
 public:
  EventSubscription(EventSubscription&& other) noexcept;
  EventSubscription& operator=(EventSubscription&&) = delete;
  EventSubscription(const EventSubscription&) = delete;
  EventSubscription& operator=(const EventSubscription&) = delete;
  ~EventSubscription();

  // Takes events in order until one satisfies `wanted` (the others are dropped) and answers it; an
  // error when `deadline` passes first or the connection has ended with nothing wanted left.
  // `wanted` runs under the connection's lock: it must not use the connection.
  [[nodiscard]] Result<Event> next(const std::function<bool(const Event&)>& wanted, Deadline deadline);

 private:
  friend class Connection;
  EventSubscription(std::shared_ptr<ConnectionShared> shared, std::uint64_t id, std::string awaited)
      : shared_(std::move(shared)), id_(id), awaited_(std::move(awaited)) {}

  std::shared_ptr<ConnectionShared> shared_;
  std::uint64_t id_ = 0;
  std::string awaited_;  // the methods, for the timeout's message
};

class Connection {
 public:
  // `commands` is our write end (the browser's fd 3), `replies` our read end (its fd 4).
  [[nodiscard]] static Result<std::shared_ptr<Connection>> open(base::UniqueFd commands, base::UniqueFd replies,
                                                                std::size_t max_message_bytes = kMaxMessageBytes);

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Sends `method` (on `session` unless empty) and answers the reply's "result" object, or the
  // reply's error message, or an error when the deadline passes or the connection ends first.
  [[nodiscard]] Result<Json> call(std::string_view method, const Json& params, std::string_view session,
                                  Deadline deadline);

  // Collects the events of `session` ("" for the browser's own) whose method is one of `methods`
  // (all when empty) from now on.
  [[nodiscard]] EventSubscription subscribe(std::string session, std::vector<std::string> methods = {});

  // Closes our command end, which tells the browser to exit, and fails every waiting call.
  void close();

  // Why the connection ended, once it has.
  [[nodiscard]] std::optional<std::string> ended() const;

 private:
  struct PrivateTag {};

 public:
  Connection(PrivateTag, base::UniqueFd commands, std::shared_ptr<ConnectionShared> shared);

 private:
  [[nodiscard]] Result<void> write_message(std::string_view text, Deadline deadline);

  std::mutex write_mutex_;
  base::UniqueFd commands_;  // guarded by write_mutex_
  std::shared_ptr<ConnectionShared> shared_;
};

}  // namespace zarvi::capture::devtools
