#include "nearby/mdns/responder.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/named_thread.h"
#include "base/poisonable.h"
#include "nearby/mdns/mdns_engine.h"
#include "nearby/mdns/mdns_interfaces.h"
#include "nearby/mdns/mdns_sockets.h"
#include "platform/wake_fd.h"

namespace zarvi::nearby::mdns {

namespace {

// Interfaces and their addresses change (an IPv6 address leaves its tentative state, a cable is
// plugged in): they are looked at again this often.
constexpr auto kInterfaceScanInterval = std::chrono::seconds(5);
// How long the destructor waits for the thread to send the last goodbyes.
constexpr auto kStopWait = std::chrono::seconds(2);

constexpr int kDatagramsPerTurn = 64;

constexpr const char* kPoisoned = "mDNS responder poisoned";
constexpr const char* kStopped = "mDNS responder stopped";

}  // namespace

// Shared by the handle and the thread: the thread keeps it alive until it has finished.
struct Responder::Engine {
  Engine(MdnsSockets sockets_in, platform::WakeFd wake_in, ResponderOptions options_in, MdnsEngine engine)
      : sockets(std::move(sockets_in)), wake(std::move(wake_in)), options(std::move(options_in)),
        protocol(std::move(engine)) {}

  MdnsSockets sockets;  // used by the thread only
  platform::WakeFd wake;  // woken by the handle, drained by the thread
  ResponderOptions options;
  base::Poisonable<MdnsEngine> protocol;
  std::atomic<bool> stopping{false};
  std::mutex finished_mutex;
  std::condition_variable finished_changed;
  bool finished = false;

  void wake_thread() { wake.wake(); }

  void run();
  void send_due(MdnsClock::time_point now);
};

void Responder::Engine::send_due(MdnsClock::time_point now) {
  std::vector<OutgoingPacket> outgoing;
  {
    auto engine = protocol.lock(kPoisoned);
    if (!engine) return;
    outgoing = (*engine)->take_due(now);
  }
  for (const OutgoingPacket& packet : outgoing) sockets.send(packet);
}

void Responder::Engine::run() {
  MdnsClock::time_point next_scan = MdnsClock::now() + kInterfaceScanInterval;
  while (!stopping.load()) {
    MdnsClock::time_point now = MdnsClock::now();
    if (now >= next_scan) {
      next_scan = now + kInterfaceScanInterval;
      if (auto interfaces = list_mdns_interfaces(options.interfaces)) {
        sockets.join(*interfaces);
        if (auto engine = protocol.lock(kPoisoned)) (*engine)->set_interfaces(std::move(*interfaces), now);
      }
    }
    send_due(now);
    MdnsClock::time_point wake_at = next_scan;
    if (auto engine = protocol.lock(kPoisoned)) {
      if (auto next = (*engine)->next_wakeup(); next && *next < wake_at) wake_at = *next;
    }
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake_at - MdnsClock::now()).count();
    pollfd fds[3] = {
        {.fd = sockets.ipv4_fd(), .events = POLLIN, .revents = 0},
        {.fd = sockets.ipv6_fd(), .events = POLLIN, .revents = 0},
        {.fd = wake.fd(), .events = POLLIN, .revents = 0},
    };
    if (::poll(fds, 3, static_cast<int>(std::max<long long>(wait, 0))) < 0 && errno != EINTR) break;
    if ((fds[2].revents & POLLIN) != 0) wake.drain();
    for (auto [index, family] : {std::pair{0, base::IpAddress::Family::V4}, std::pair{1, base::IpAddress::Family::V6}}) {
      if ((fds[index].revents & (POLLIN | POLLERR)) == 0) continue;
      // Read whatever happens to them, so poll does not wake again for the same datagrams; a
      // bounded number per turn, so a flood cannot hold back announcements and queries.
      for (int read = 0; read < kDatagramsPerTurn; ++read) {
        auto packet = sockets.receive(family);
        if (!packet) break;
        if (auto engine = protocol.lock(kPoisoned)) (*engine)->handle(*packet, MdnsClock::now());
      }
    }
  }
  // The goodbyes queued by the destructor.
  send_due(MdnsClock::now());
  {
    std::lock_guard lock(finished_mutex);
    finished = true;
  }
  finished_changed.notify_all();
}

Result<std::shared_ptr<Responder>> Responder::create(ResponderOptions options) {
  MdnsSockets sockets = ZARVI_TRY(MdnsSockets::open(options.families));
  std::vector<MdnsInterface> interfaces = ZARVI_TRY(list_mdns_interfaces(options.interfaces));
  sockets.join(interfaces);
  std::expected<platform::WakeFd, int> wake = platform::WakeFd::create();
  if (!wake) return fail(std::strerror(wake.error()));
  EngineFamilies families{.ipv4 = sockets.has_ipv4(), .ipv6 = sockets.has_ipv6()};
  auto engine = std::make_shared<Engine>(std::move(sockets), std::move(*wake), std::move(options),
                                         MdnsEngine(std::move(interfaces), families));
  ZARVI_TRY(base::start_named_thread("mdns", [engine] { engine->run(); }));
  return std::shared_ptr<Responder>(new Responder(std::move(engine)));
}

Responder::Responder(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

Responder::~Responder() { shutdown(); }

void Responder::shutdown() {
  {
    // Under the engine's lock, so no registration slips in between the goodbyes and the stop.
    auto engine = engine_->protocol.lock_ignoring_poison();
    if (engine_->stopping.exchange(true)) return;
    engine->unregister_all();
    engine->stop_all_browses();
  }
  engine_->wake_thread();
  std::unique_lock lock(engine_->finished_mutex);
  engine_->finished_changed.wait_for(lock, kStopWait, [&] { return engine_->finished; });
}

Result<void> Responder::register_service(const ServiceDescription& service) {
  {
    auto engine = ZARVI_TRY(engine_->protocol.lock(kPoisoned));
    if (engine_->stopping.load()) return fail(kStopped);
    ZARVI_TRY(engine->register_service(service, MdnsClock::now()));
  }
  engine_->wake_thread();
  return {};
}

void Responder::unregister(const std::string& full_name) {
  {
    auto engine = engine_->protocol.lock(kPoisoned);
    if (!engine) return;
    (*engine)->unregister(full_name);
  }
  engine_->wake_thread();
}

Result<std::shared_ptr<BrowseEvents>> Responder::browse(const std::string& service_type) {
  std::shared_ptr<BrowseEvents> events;
  {
    auto engine = ZARVI_TRY(engine_->protocol.lock(kPoisoned));
    if (engine_->stopping.load()) return fail(kStopped);
    events = ZARVI_TRY(engine->browse(service_type, MdnsClock::now()));
  }
  engine_->wake_thread();
  return events;
}

void Responder::stop_browse(const std::string& service_type) {
  auto engine = engine_->protocol.lock(kPoisoned);
  if (!engine) return;
  (*engine)->stop_browse(service_type);
}

}  // namespace zarvi::nearby::mdns
