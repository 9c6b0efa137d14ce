// The native sessions of one device: the registry of sessions under their ids and the state of the
// native listener. The program has one for the whole process (native_sessions_process()); tests
// make their own with an injected clock, thread start and timings.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/poisonable.h"
#include "base/result.h"
#include "native_transport/native_handshake.h"
#include "native_transport/native_session.h"
#include "platform/net/tcp_listener.h"

namespace zarvi::native_transport {

inline constexpr std::size_t kMaxNativeSessions = 64;
inline constexpr std::size_t kReliableQueueLimit = 1024;
inline constexpr std::size_t kPresenceRingLimit = 256;
inline constexpr std::uint64_t kUnadoptedLifetimeMs = 30'000;
inline constexpr std::size_t kMaxNativeHandshakes = 16;  // handshakes served at once by the listener
inline constexpr std::size_t kMaxNativeHandshakesPerSource = 4;  // of those, from one source address
// Peers nobody asked for may hold only part of the registry and little memory: at most this many
// inbound sessions wait for the page's adoption, each holding at most this much received payload.
inline constexpr std::size_t kMaxUnadoptedSessions = 16;
inline constexpr std::size_t kUnadoptedPayloadBudget = 1 << 20;

inline constexpr const char* kRegistryPoisoned = "registry poisoned";
inline constexpr const char* kListenerStatePoisoned = "listener state poisoned";

struct NativeTimings {
  std::chrono::milliseconds write_timeout{20'000};  // one whole frame write in native_send
  std::chrono::milliseconds full_queue_wait{250};   // the pump's wait while the reliable queue is full
  // How often un-adopted sessions past their lifetime are swept without waiting for a poll.
  std::chrono::milliseconds sweep_interval{5'000};
};

// What the registry reads and starts; the program uses the defaults, tests replace them.
struct NativeEnvironment {
  std::function<std::uint64_t()> wall_clock_ms;  // empty: base::wall_clock_ms
  // empty: base::start_named_thread
  std::function<Result<void>(std::string name, std::function<void()> body)> start_thread;
  platform::net::ListenOn listen_on = platform::net::ListenOn::AllIPv4;
  NativeTimings timings;
};

struct NativeSessionEntry {
  std::string id;
  NativeSession session;
};

// Registration order is the registry's own order, which native_poll_inbound keeps.
using NativeRegistry = std::vector<NativeSessionEntry>;

// Takes out every entry for which `drop` holds, under the registry lock; the caller ends them after
// releasing it.
std::vector<NativeSession> native_take_out(NativeRegistry& registry,
                                           const std::function<bool(const NativeSessionEntry&)>& drop);

struct NativeListenerState {
  bool started = false;
  std::uint16_t port = 0;
  std::shared_ptr<platform::net::TcpListener> listener;
};

class NativeSessions : public std::enable_shared_from_this<NativeSessions> {  // registry + listener state
 public:
  using Registry = base::Poisonable<NativeRegistry>;
  using ListenerState = base::Poisonable<NativeListenerState>;

  [[nodiscard]] static std::shared_ptr<NativeSessions> create(NativeEnvironment environment = {});
  ~NativeSessions();
  NativeSessions(const NativeSessions&) = delete;
  NativeSessions& operator=(const NativeSessions&) = delete;

  // native_register_session: consumes the link; on failure the connection is shut and closed.
  [[nodiscard]] Result<std::string> register_session(NativeLink link, Adopted adopted);
  [[nodiscard]] std::size_t size();  // entries in the registry (0 when poisoned) — for tests and the driver

  // Removes and ends every un-adopted session older than its lifetime (a poisoned registry: none).
  // Polls and adoptions run it first; a timer of the registry runs it too.
  void sweep_unadopted();

  // The registry, or "registry poisoned".
  [[nodiscard]] Result<Registry::Guard> lock() { return registry_.lock(kRegistryPoisoned); }
  [[nodiscard]] Registry& registry() { return registry_; }
  // The listener state, or "listener state poisoned".
  [[nodiscard]] Result<ListenerState::Guard> lock_listener() { return listener_.lock(kListenerStatePoisoned); }
  [[nodiscard]] ListenerState& listener_state() { return listener_; }

  [[nodiscard]] std::uint64_t now_ms() const { return environment_.wall_clock_ms(); }
  [[nodiscard]] Result<void> start_thread(std::string name, std::function<void()> body) const {
    return environment_.start_thread(std::move(name), std::move(body));
  }
  [[nodiscard]] platform::net::ListenOn listen_on() const { return environment_.listen_on; }
  [[nodiscard]] const NativeTimings& timings() const { return environment_.timings; }

 private:
  explicit NativeSessions(NativeEnvironment environment);

  struct SweepTimer;
  void start_sweep_timer();

  NativeEnvironment environment_;
  std::shared_ptr<SweepTimer> sweep_timer_;
  std::atomic<std::uint64_t> next_counter_{0};
  Registry registry_;
  ListenerState listener_;
};

// The program's one registry, made on first use, kept until the process ends.
[[nodiscard]] const std::shared_ptr<NativeSessions>& native_sessions_process();

}  // namespace zarvi::native_transport
