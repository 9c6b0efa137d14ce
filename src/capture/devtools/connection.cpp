/*
 * Runs commands and events over the browser's two pipes, with one locked state in ConnectionShared
 * between callers, subscriptions and a reader thread. call() registers a slot under a fresh id,
 * writes the message, then sleeps on `changed` until deliver() fills the slot. The reader feeds
 * bytes to a MessageSplitter and hands finished messages to deliver(), which also copies events
 * into matching subscribers' queues for next() to drain. end() records why the connection is over
 * and fails the slots still empty. Writing has its own mutex, so a write waiting for room does not
 * hold up the reader.
 */
#include "capture/devtools/connection.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <utility>

#include "base/named_thread.h"
#include "base/poisonable.h"
#include "platform/wake_fd.h"

namespace zarvi::capture::devtools {

namespace {

constexpr std::string_view kPoisoned = "browser connection state poisoned";
constexpr std::string_view kClosed = "the browser connection closed";
constexpr std::string_view kDetached = "the tab was closed";
// A subscription nobody reads from keeps at most this many events; the oldest go first.
constexpr std::size_t kMaxQueuedEvents = 10'000;
constexpr std::size_t kReadChunk = std::size_t{1} << 20;

std::string errno_text(int error) { return std::strerror(error); }

int poll_ms(Deadline deadline) {
  // Rounds up, so 0.3 ms left becomes 1 and not 0, which write_message() takes as expired. A
  // deadline already past gives 0, and a very distant one is cut to INT_MAX so that it fits the
  // int poll() takes.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

// Writing to a pipe whose reader is gone raises SIGPIPE, which would end the whole program: the
// signal is blocked on this thread for the write, and one it raised is taken back before
// unblocking, so the write just fails with EPIPE.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_only_);
    sigaddset(&pipe_only_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE pending before the block came from elsewhere and must stay pending, so the
    // destructor needs to know of it.
    pending_before_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only_, &previous_);
  }
  ~SigpipeBlock() {
    if (raised_ && !pending_before_) {
      const timespec none{};
      while (sigtimedwait(&pipe_only_, nullptr, &none) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  void note_raised() { raised_ = true; }

 private:
  sigset_t pipe_only_{};
  sigset_t previous_{};
  bool pending_before_ = false;
  bool raised_ = false;
};

struct Subscriber {
  std::string session;
  std::vector<std::string> methods;
  std::deque<Event> events;

  // Sessions must match exactly, so a subscriber with an empty session gets the browser's own
  // events and none from tabs; an empty method list lets any method through.
  [[nodiscard]] bool wants(const Event& event) const {
    return event.session == session &&
           (methods.empty() || std::find(methods.begin(), methods.end(), event.method) != methods.end());
  }
};

struct Pending {
  std::string session;
  // Empty while the answer is outstanding, then either the result or an error; call() returns once
  // it is filled.
  std::optional<Result<Json>> reply;
};

// Read and changed under the lock of ConnectionShared::state. Ids count up from 1 and are not
// reused, so a late reply cannot be taken for the answer to a newer call.
struct State {
  std::int64_t next_id = 1;
  std::map<std::int64_t, Pending> pending;
  std::uint64_t next_subscriber = 1;
  std::map<std::uint64_t, Subscriber> subscribers;
  std::optional<std::string> ended;
  // The target of each session the browser attached, to know which sessions a closed target ends.
  std::map<std::string, std::string> session_targets;
  // Sessions the browser detached (their tab closed): their calls and waits fail from then on.
  std::set<std::string> detached;
};

void detach(State& state, const std::string& session) {
  // The session stays in this set for good, so later calls on it fail too; replies that came
  // before the detachment are kept. The caller holds the lock and notifies the waiters afterwards.
  state.detached.insert(session);
  state.session_targets.erase(session);
  for (auto& [id, pending] : state.pending) {
    if (pending.session == session && !pending.reply) pending.reply = fail(std::string(kDetached));
  }
}

// Keeps track of sessions from the browser's own target events: a closed tab may be reported as
// the session's detachment or (with target discovery on) only as the target's destruction.
void note_target_event(State& state, const Event& event) {
  const auto text = [](const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  if (event.method == "Target.attachedToTarget") {
    const std::string session = text(event.params, "sessionId");
    const auto info = event.params.find("targetInfo");
    if (!session.empty() && info != event.params.end() && info->is_object()) {
      state.session_targets[session] = text(*info, "targetId");
    }
  } else if (event.method == "Target.detachedFromTarget") {
    if (const std::string session = text(event.params, "sessionId"); !session.empty()) detach(state, session);
  } else if (event.method == "Target.targetDestroyed") {
    const std::string target = text(event.params, "targetId");
    // Collected first because detach() erases from session_targets, which would break the loop
    // over it. If S1 and S2 are both attached to T1, destroying T1 lists both and then detaches
    // them.
    std::vector<std::string> ended;
    for (const auto& [session, session_target] : state.session_targets) {
      if (session_target == target) ended.push_back(session);
    }
    for (const std::string& session : ended) detach(state, session);
  }
}

std::string error_text_of(const Json& error) {
  std::string text = "the browser answered an error";
  if (error.is_object()) {
    if (const auto message = error.find("message"); message != error.end() && message->is_string()) {
      text = message->get<std::string>();
    }
    if (const auto data = error.find("data"); data != error.end() && data->is_string()) {
      text += ": " + data->get<std::string>();
    }
  }
  return text;
}

}  // namespace

struct ConnectionShared {
  explicit ConnectionShared(platform::WakeFd stop_in) noexcept : stop(std::move(stop_in)) {}

  base::Poisonable<State> state;
  std::condition_variable changed;
  platform::WakeFd stop;  // made readable by close(), to wake the reader

  // Marks the connection ended (the first reason stays) and fails what still waits for a reply.
  void end(std::string reason) {
    {
      auto guard = state.lock_ignoring_poison();
      if (!guard->ended) guard->ended = std::move(reason);
      for (auto& [id, pending] : guard->pending) {
        if (!pending.reply) pending.reply = fail(*guard->ended);
      }
    }
    changed.notify_all();
  }

  // One message from the browser: a reply to a call, or an event.
  Result<void> deliver(std::string&& text) {
    Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded() || !message.is_object()) return fail("the browser sent a message that is not JSON");
    {
      auto guard = ZARVI_TRY(state.lock(kPoisoned));
      if (const auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
        const auto waiting = guard->pending.find(id->get<std::int64_t>());
        // A reply nobody waits for any more (its call gave up) is dropped.
        if (waiting == guard->pending.end()) return {};
        if (const auto error = message.find("error"); error != message.end()) {
          waiting->second.reply = fail(error_text_of(*error));
        } else if (const auto result = message.find("result"); result != message.end()) {
          waiting->second.reply = std::move(*result);
        } else {
          waiting->second.reply = Json::object();
        }
      } else if (const auto method = message.find("method"); method != message.end() && method->is_string()) {
        Event event{.method = method->get<std::string>(), .session = {}, .params = Json::object()};
        if (const auto session = message.find("sessionId"); session != message.end() && session->is_string()) {
          event.session = session->get<std::string>();
        }
        if (const auto params = message.find("params"); params != message.end()) event.params = std::move(*params);
        // Runs before the event is queued and under the same lock, so a woken waiter sees the
        // detachment and the event together.
        if (event.session.empty()) note_target_event(*guard, event);
        for (auto& [subscriber_id, subscriber] : guard->subscribers) {
          if (!subscriber.wants(event)) continue;
          // Makes room first: at 10,000 queued events the oldest goes, and the new one brings the
          // count back to 10,000.
          if (subscriber.events.size() == kMaxQueuedEvents) subscriber.events.pop_front();
          subscriber.events.push_back(event);
        }
      } else {
        return {};
      }
    }
    changed.notify_all();
    return {};
  }
};

namespace {

// The reader thread's body: messages until the pipe ends, a message breaks the rules, or close().
void read_messages(const std::shared_ptr<ConnectionShared>& shared, const base::UniqueFd& replies,
                   std::size_t max_message_bytes) {
  MessageSplitter splitter(max_message_bytes);
  std::string chunk(kReadChunk, '\0');
  std::optional<std::string> failure;
  // feed() cannot be stopped from the callback, so after a failed delivery the remaining messages
  // of the chunk are skipped and the failure is picked up once feed() returns.
  const auto on_message = [&](std::string&& text) {
    if (failure) return;
    if (auto delivered = shared->deliver(std::move(text)); !delivered) failure = std::move(delivered).error();
  };
  for (;;) {
    // The wait has no timeout, so close() needs the second descriptor to get this thread out of a
    // silent pipe.
    std::array<pollfd, 2> ready{pollfd{.fd = replies.get(), .events = POLLIN, .revents = 0},
                                pollfd{.fd = shared->stop.fd(), .events = POLLIN, .revents = 0}};
    if (::poll(ready.data(), ready.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return shared->end("reading from the browser failed: " + errno_text(errno));
    }
    if (ready[1].revents != 0) return shared->end(std::string(kClosed));
    const ssize_t n = ::read(replies.get(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return shared->end("reading from the browser failed: " + errno_text(errno));
    }
    if (n == 0) return shared->end(std::string(kClosed));
    if (auto fed = splitter.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)), on_message); !fed) {
      return shared->end(std::move(fed).error());
    }
    if (failure) return shared->end(*std::move(failure));
  }
}

}  // namespace

Result<std::shared_ptr<Connection>> Connection::open(base::UniqueFd commands, base::UniqueFd replies,
                                                     std::size_t max_message_bytes) {
  std::expected<platform::WakeFd, int> stop = platform::WakeFd::create();
  if (!stop) return fail("browser connection: " + errno_text(stop.error()));
  // The reader thread gets this shared state and not the Connection; otherwise it would keep the
  // Connection alive, and the destructor that stops the thread would not run.
  auto shared = std::make_shared<ConnectionShared>(std::move(*stop));
  // Writes wait for room with the call's deadline instead of blocking without end.
  const int flags = ::fcntl(commands.get(), F_GETFL);
  if (flags < 0 || ::fcntl(commands.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
    return fail("browser connection: " + errno_text(errno));
  }
  auto connection = std::make_shared<Connection>(PrivateTag{}, std::move(commands), shared);
  auto reader_fd = std::make_shared<base::UniqueFd>(std::move(replies));
  ZARVI_TRY(base::start_named_thread("devtools-read", [shared, reader_fd, max_message_bytes] {
    read_messages(shared, *reader_fd, max_message_bytes);
  }));
  return connection;
}

Connection::Connection(PrivateTag, base::UniqueFd commands, std::shared_ptr<ConnectionShared> shared)
    : commands_(std::move(commands)), shared_(std::move(shared)) {}

Connection::~Connection() { close(); }

// Can be called more than once, as the destructor does after an explicit close(). The write lock
// waits for a write in progress, so the descriptor is not closed under it. Whether the woken
// reader or this thread reaches end() first makes no difference: both give the same reason.
void Connection::close() {
  {
    std::lock_guard lock(write_mutex_);
    commands_.reset();
  }
  shared_->stop.wake();
  shared_->end(std::string(kClosed));
}

std::optional<std::string> Connection::ended() const {
  auto guard = shared_->state.lock_ignoring_poison();
  return guard->ended;
}

// A pipe takes what fits, so a long message may need several writes; the lock is held throughout
// to keep messages of different threads from mixing.
Result<void> Connection::write_message(std::string_view text, Deadline deadline) {
  std::lock_guard lock(write_mutex_);
  if (!commands_.valid()) return fail(std::string(kClosed));
  SigpipeBlock sigpipe;
  while (!text.empty()) {
    const ssize_t n = ::write(commands_.get(), text.data(), text.size());
    if (n >= 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EPIPE) {
      sigpipe.note_raised();
      return fail(std::string(kClosed));
    }
    if (errno != EAGAIN) return fail("writing to the browser failed: " + errno_text(errno));
    pollfd room{.fd = commands_.get(), .events = POLLOUT, .revents = 0};
    const int timeout = poll_ms(deadline);
    if (timeout == 0) return fail("timed out writing to the browser");
    // A poll that runs out is not an error here: the loop writes once more, and if the pipe is
    // still full the time left is 0 and the timeout is reported above.
    if (::poll(&room, 1, timeout) < 0 && errno != EINTR) return fail("writing to the browser failed: " + errno_text(errno));
  }
  return {};
}

Result<Json> Connection::call(std::string_view method, const Json& params, std::string_view session,
                              Deadline deadline) {
  std::int64_t id = 0;
  {
    auto guard = ZARVI_TRY(shared_->state.lock(kPoisoned));
    // Tested under the same lock that adds the slot: either end() finds the slot and fails it, or
    // this call sees the reason. With a gap between the two, the call could wait out its whole
    // deadline.
    if (guard->ended) return fail(*guard->ended);
    if (guard->detached.contains(std::string(session))) return fail(std::string(kDetached));
    id = guard->next_id++;
    // The slot must exist before the message is written, as a fast reply without a slot would be
    // dropped.
    guard->pending.emplace(id, Pending{.session = std::string(session), .reply = {}});
  }
  // Whatever way this call ends, its slot goes, so a late reply finds nobody.
  struct Forget {
    ConnectionShared& shared;
    std::int64_t id;
    ~Forget() { shared.state.lock_ignoring_poison()->pending.erase(id); }
  } forget{*shared_, id};

  Json message{{"id", id}, {"method", std::string(method)}, {"params", params.is_null() ? Json::object() : params}};
  if (!session.empty()) message["sessionId"] = std::string(session);
  // Text that is not UTF-8 is replaced rather than thrown on: the browser would refuse it anyway.
  std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  text.push_back('\0');
  ZARVI_TRY(write_message(text, deadline));

  // Declared after `forget`, so the lock is released before ~Forget() takes it; the other way
  // round, returning would deadlock.
  auto guard = ZARVI_TRY(shared_->state.lock(kPoisoned));
  for (;;) {
    const auto waiting = guard->pending.find(id);
    if (waiting != guard->pending.end() && waiting->second.reply) return std::move(*waiting->second.reply);
    if (shared_->changed.wait_until(guard.unique_lock(), deadline) == std::cv_status::timeout) {
      // The reply may have come just as the time ran out, so it is looked for once more.
      const auto late = guard->pending.find(id);
      if (late != guard->pending.end() && late->second.reply) return std::move(*late->second.reply);
      return fail("timed out waiting for the browser's answer to " + std::string(method));
    }
  }
}

EventSubscription Connection::subscribe(std::string session, std::vector<std::string> methods) {
  auto guard = shared_->state.lock_ignoring_poison();
  const std::uint64_t id = guard->next_subscriber++;
  std::string awaited;
  // For two methods this gives, say, "Page.lifecycleEvent or Inspector.targetCrashed"; it must be
  // built before `methods` is moved into the subscriber.
  for (const std::string& method : methods) awaited += (awaited.empty() ? "" : " or ") + method;
  if (awaited.empty()) awaited = "an event from the browser";
  guard->subscribers.emplace(id, Subscriber{.session = std::move(session), .methods = std::move(methods), .events = {}});
  return EventSubscription(shared_, id, std::move(awaited));
}

// Leaves `other` with a null shared_, so its destructor does not remove the subscriber that now
// belongs here.
EventSubscription::EventSubscription(EventSubscription&& other) noexcept
    : shared_(std::move(other.shared_)), id_(std::exchange(other.id_, 0)), awaited_(std::move(other.awaited_)) {}

EventSubscription::~EventSubscription() {
  if (shared_) shared_->state.lock_ignoring_poison()->subscribers.erase(id_);
}

Result<Event> EventSubscription::next(const std::function<bool(const Event&)>& wanted, Deadline deadline) {
  auto guard = ZARVI_TRY(shared_->state.lock(kPoisoned));
  for (;;) {
    const auto found = guard->subscribers.find(id_);
    if (found == guard->subscribers.end()) return fail("the event subscription is gone");
    auto& events = found->second.events;
    while (!events.empty()) {
      // The event leaves the queue before `wanted` sees it, so a rejected one is gone for later
      // calls too.
      Event event = std::move(events.front());
      events.pop_front();
      if (wanted(event)) return event;
    }
    // The end and the detachment are checked after the queue, so events received before them can
    // still be taken.
    if (guard->ended) return fail(*guard->ended);
    if (guard->detached.contains(found->second.session)) return fail(std::string(kDetached));
    if (shared_->changed.wait_until(guard.unique_lock(), deadline) == std::cv_status::timeout) {
      const auto again = guard->subscribers.find(id_);
      // Events that came in just at the deadline get another pass through the loop. If none is
      // wanted and no more have come, the next wait times out at once with an empty queue and the
      // error is returned.
      if (again == guard->subscribers.end() || again->second.events.empty()) {
        return fail("timed out waiting for " + awaited_);
      }
    }
  }
}

}  // namespace zarvi::capture::devtools
