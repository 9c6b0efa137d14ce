/*
 * Turns finished links into registered sessions, each with its own pump thread, and ends those
 * that nobody adopts in time. Registration starts the pump before it takes the registry lock to
 * check the limits and store the entry, so a refusal after that point has to kill a session that
 * is already running. Swept and displaced sessions are moved out under the lock and killed once it
 * is released. The sweep thread holds the registry only weakly and shares a small timer state with
 * it, through which the destructor stops the thread.
 */
#include "native_transport/native_sessions.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "base/clock.h"
#include "base/named_thread.h"
#include "native_transport/native_frame_pump.h"

namespace zarvi::native_transport {

namespace {

// Only empty functions are filled in, so now_ms() and start_thread() can call them unchecked;
// calling an empty std::function would throw.
NativeEnvironment with_defaults(NativeEnvironment environment) {
  if (!environment.wall_clock_ms) environment.wall_clock_ms = [] { return base::wall_clock_ms(); };
  if (!environment.start_thread) environment.start_thread = base::start_named_thread;
  return environment;
}

bool counts_as_unadopted(const NativeSessionEntry& entry) { return entry.session.adopted == Adopted::No; }

}  // namespace

std::vector<NativeSession> native_take_out(NativeRegistry& registry,
                                           const std::function<bool(const NativeSessionEntry&)>& drop) {
  std::vector<NativeSession> removed;
  // The stable form keeps the remaining entries in registration order. With b and d dropped, a b c
  // d becomes a c b d; b and d are then moved out and their emptied entries erased.
  auto kept = std::stable_partition(registry.begin(), registry.end(),
                                    [&](const NativeSessionEntry& entry) { return !drop(entry); });
  for (auto it = kept; it != registry.end(); ++it) removed.push_back(std::move(it->session));
  registry.erase(kept, registry.end());
  return removed;
}

// Owned jointly by the registry and the sweep thread, so the mutex and the condition stay valid
// for a thread still waiting after the registry is gone. The mutex guards both flags.
struct NativeSessions::SweepTimer {
  std::mutex mutex;
  std::condition_variable wake;
  bool started = false;
  bool stopped = false;
};

NativeSessions::NativeSessions(NativeEnvironment environment)
    : environment_(with_defaults(std::move(environment))), sweep_timer_(std::make_shared<SweepTimer>()) {}

NativeSessions::~NativeSessions() {
  {
    // Setting the flag under the mutex keeps the thread from missing the wake-up between testing
    // its predicate and going to sleep.
    std::lock_guard lock(sweep_timer_->mutex);
    sweep_timer_->stopped = true;
  }
  sweep_timer_->wake.notify_all();
  // Only a registry of a test ever ends; its accept loop and its pumps must not outlive it.
  if (auto state = listener_.lock_ignoring_poison(); state->listener) state->listener->stop();
  for (const NativeSessionEntry& entry : *registry_.lock_ignoring_poison()) native_session_kill(entry.session);
}

std::shared_ptr<NativeSessions> NativeSessions::create(NativeEnvironment environment) {
  return std::shared_ptr<NativeSessions>(new NativeSessions(std::move(environment)));
}

void NativeSessions::sweep_unadopted() {
  const std::uint64_t now = now_ms();
  std::vector<NativeSession> swept;
  if (auto registry = lock()) {
    swept = native_take_out(**registry, [&](const NativeSessionEntry& entry) {
      const NativeSession& session = entry.session;
      // The wall clock may step back, and the unsigned difference would then wrap to a huge age:
      // created at 50000 and now 49000 counts as age 0. An age of exactly 30000 stays, 30001 is
      // swept.
      const std::uint64_t age = now > session.created_at_ms ? now - session.created_at_ms : 0;
      return session.adopted == Adopted::No && age > kUnadoptedLifetimeMs;
    });
  }
  for (const NativeSession& session : swept) native_session_kill(session);
}

// Started with the first inbound session, the only kind it sweeps. A timer that cannot start is
// tried again with the next one; polls sweep meanwhile.
void NativeSessions::start_sweep_timer() {
  {
    // The flag is set before the thread is started, so that two inbound sessions arriving together
    // start one timer; a failed start clears it again below.
    std::lock_guard lock(sweep_timer_->mutex);
    if (sweep_timer_->started) return;
    sweep_timer_->started = true;
  }
  // A strong pointer here would keep the registry alive for as long as its own timer runs.
  // weak_from_this() works because create() puts every registry into a shared_ptr.
  const std::weak_ptr<NativeSessions> weak = weak_from_this();
  auto started = start_thread("native-sweep", [weak, timer = sweep_timer_, every = timings().sweep_interval] {
    std::unique_lock lock(timer->mutex);
    while (!timer->stopped) {
      // True means stopped; a timeout gives false and goes on to a sweep.
      if (timer->wake.wait_for(lock, every, [&] { return timer->stopped; })) return;
      // The mutex must be free during the sweep: if the pointer taken below turns out to be the
      // last owner, the destructor runs on this thread and locks the same mutex.
      lock.unlock();
      if (auto sessions = weak.lock()) {
        sessions->sweep_unadopted();
      } else {
        return;
      }
      lock.lock();
    }
  });
  if (!started) {
    std::lock_guard lock(sweep_timer_->mutex);
    sweep_timer_->started = false;
  }
}

Result<std::string> NativeSessions::register_session(NativeLink link, Adopted adopted) {
  if (adopted == Adopted::No) start_sweep_timer();
  // The pump reads from its own handle, so a blocking read never holds the writer's lock. The
  // original stream becomes the writer.
  auto reader = link.stream.try_clone();
  if (!reader) return fail("clone stream: " + std::move(reader).error());
  auto control = link.stream.try_clone();
  if (!control) return fail("clone stream: " + std::move(control).error());

  auto inbox = std::make_shared<NativeInbox>();
  // The pump is given the inbox but not the session, so the inbox carries its own adopted flag,
  // set before the pump starts.
  inbox->entries.lock_ignoring_poison()->adopted = adopted == Adopted::Yes;
  NativeSession session{
      .handshake_hash = std::move(link.handshake_hash),
      .transport = std::make_shared<base::Poisonable<noise::TransportState>>(std::move(link.transport)),
      .writer = std::make_shared<base::Poisonable<platform::net::TcpStream>>(std::move(link.stream)),
      .control = std::make_shared<platform::net::TcpStream>(std::move(*control)),
      .inbox = std::move(inbox),
      .alive = std::make_shared<std::atomic<bool>>(true),
      .outbox = std::make_shared<base::SerialQueue>(),
      .created_at_ms = 0,
      .adopted = adopted,
  };

  // std::function needs a copyable body; the pump's state holds a move-only stream.
  auto pump = std::make_shared<NativePumpState>(NativePumpState{
      .inbox = session.inbox,
      .alive = session.alive,
      .reader = std::move(*reader),
      .transport = session.transport,
      .full_queue_wait = timings().full_queue_wait,
  });
  // A session is registered only with its pump running: one that nobody reads would fill the
  // peer's buffers and never notice the peer leaving.
  if (auto started = start_thread("native-pump", [pump] { native_frame_pump(std::move(*pump)); }); !started) {
    native_session_kill(session);
    return fail("start pump: " + std::move(started).error());
  }

  // The counter keeps ids apart when two sessions register within the same millisecond or the
  // clock steps back.
  const std::uint64_t counter = next_counter_.fetch_add(1);
  std::string id = "ns-" + std::to_string(now_ms()) + "-" + std::to_string(counter);

  // Usually stays empty and is still passed to native_session_kill below, which therefore has to
  // accept a session with null handles.
  NativeSession displaced;
  {
    auto registry = lock();
    if (!registry) {
      native_session_kill(session);
      return fail(std::move(registry).error());
    }
    // Checked under the same lock as the insertion, so two registrations cannot both take the last
    // slot. With 64 entries the next one is refused.
    if ((*registry)->size() >= kMaxNativeSessions) {
      native_session_kill(session);
      return fail("too many native sessions");
    }
    // The rest of the slots stay free for sessions the page opens or adopts.
    if (adopted == Adopted::No &&
        static_cast<std::size_t>(std::count_if((*registry)->begin(), (*registry)->end(), counts_as_unadopted)) >=
            kMaxUnadoptedSessions) {
      native_session_kill(session);
      return fail("too many inbound sessions waiting");
    }
    // Must be set before the entry becomes visible: with the initial 0 the next sweep would see an
    // enormous age and remove the session at once.
    session.created_at_ms = now_ms();
    auto same = std::find_if((*registry)->begin(), (*registry)->end(),
                             [&](const NativeSessionEntry& entry) { return entry.id == id; });
    if (same != (*registry)->end()) {
      // The new session takes over the old one's position in the order.
      displaced = std::exchange(same->session, std::move(session));
    } else {
      (*registry)->push_back(NativeSessionEntry{.id = id, .session = std::move(session)});
    }
  }
  // Released outside the lock: dropping the last handles closes the connection.
  native_session_kill(displaced);
  return id;
}

std::size_t NativeSessions::size() {
  auto registry = lock();
  return registry ? (*registry)->size() : 0;
}

const std::shared_ptr<NativeSessions>& native_sessions_process() {
  static const std::shared_ptr<NativeSessions> sessions = NativeSessions::create();
  return sessions;
}

}  // namespace zarvi::native_transport
