// The mDNS engine under the floods a host on the link can send, arranged as the responder runs it:
// one thread hands each packet to the engine under the engine's lock, while the main thread
// re-advertises every 20 ms as the visibility command does (unregister, then register, under the
// same lock). Prints the flood thread's CPU time and how long the command waited.
//
// Then the address farm (tests/unit/nearby/mdns/address_farm.h) with its drip of one packet every
// 50 ms, paced in real time: the engine's work for each drip packet as the responder's loop does it
// (the packet's own turn: handle, take_due, next_wakeup; and all turns, those the engine asked for
// between packets included), the share of a core the loop's thread takes, and the wait of a
// visibility command every 300 ms.
//
// Usage: mdns_flood_bench
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nearby/mdns/dns_message_writer.h"
#include "nearby/mdns/mdns_engine.h"
#include "unit/nearby/mdns/address_farm.h"
#include "unit/nearby/mdns/record_flood.h"

namespace mdns = zarvi::nearby::mdns;
using namespace std::chrono_literals;

namespace {

const mdns::MdnsInterface kInterface{.name = "veth0", .index = 2,
                                     .ipv4 = {{.address = zarvi::base::IpAddress::v4(10, 77, 0, 1), .prefix_length = 24}},
                                     .ipv6 = {}};
const auto kSource = zarvi::base::IpAddress::v4(10, 77, 0, 2);
const mdns::MdnsClock::time_point kStart = mdns::MdnsClock::time_point{} + 1h;

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

mdns::ServiceDescription advert(int generation) {
  std::string instance = "zarvi-bench" + std::to_string(generation);
  return mdns::build_service("_zarvi._tcp.local.", instance, instance + ".local.", {}, 4242,
                             {{"v", "1"}, {"n", "Bench"}, {"k", "d"}, {"t", "0"}})
      .value();
}

// Forty complete adverts whose TXT records each hold 2,900 distinct keys, then twenty empty
// responses: each of those brings every followed service up to date again.
std::vector<mdns::TimedPacket> txt_flood() {
  auto name = [](const std::string& text) { return mdns::DnsName::from_text(text).value(); };
  const mdns::DnsName type = name("_zarvi._tcp.local.");
  auto response = [](std::vector<mdns::DnsRecord> records) {
    return mdns::write_dns_message({.flags = mdns::kFlagResponse, .answers = std::move(records)}).value();
  };
  // Keys of two printable characters; upper case is left out, since keys differing only in case
  // are one key.
  std::string alphabet;
  for (char c = '!'; c <= '~'; ++c) {
    if (c != '=' && (c < 'A' || c > 'Z')) alphabet += c;
  }
  mdns::TxtData keys;
  for (std::size_t i = 0; keys.strings.size() < 2900; ++i) {
    keys.strings.push_back(std::string{alphabet[i / alphabet.size()], alphabet[i % alphabet.size()]});
  }
  std::vector<mdns::TimedPacket> packets;
  for (int n = 0; n < 40; ++n) {
    mdns::DnsName full = name("txt" + std::to_string(n) + "._zarvi._tcp.local.");
    mdns::DnsName host = name("txt" + std::to_string(n) + ".local.");
    packets.push_back({.after_start = 0ms, .bytes = response({
        {.name = type, .type = mdns::record_type::kPtr, .ttl = 4500, .data = mdns::PtrData{full}},
        {.name = full, .type = mdns::record_type::kSrv, .cache_flush = true, .ttl = 120,
         .data = mdns::SrvData{.port = 9, .target = host}},
        {.name = full, .type = mdns::record_type::kTxt, .cache_flush = true, .ttl = 4500, .data = keys},
        {.name = host, .type = mdns::record_type::kA, .cache_flush = true, .ttl = 120,
         .data = mdns::AddressData{zarvi::base::IpAddress::v4(10, 77, 0, 2)}},
    })});
  }
  for (int n = 0; n < 20; ++n) packets.push_back({.after_start = 1s + n * 50ms, .bytes = response({})});
  return packets;
}

void run(const char* what, const std::vector<mdns::TimedPacket>& packets) {
  std::mutex lock;
  mdns::MdnsEngine engine({kInterface}, {.ipv4 = true, .ipv6 = false});
  int generation = 0;
  {
    std::lock_guard guard(lock);
    (void)engine.register_service(advert(generation), kStart);
    (void)engine.browse("_zarvi._tcp.local.", kStart).value();
    (void)engine.take_due(kStart);
  }
  std::atomic<bool> done{false};
  double cpu = 0;
  std::thread flood([&] {
    double before = thread_cpu_seconds();
    for (const auto& packet : packets) {
      std::lock_guard guard(lock);
      engine.handle({.interface_index = 2, .source = kSource, .source_port = mdns::kMdnsPort, .bytes = packet.bytes},
                    kStart + packet.after_start);
    }
    cpu = thread_cpu_seconds() - before;
    done = true;
  });
  std::vector<double> waits;
  while (!done) {
    auto asked = std::chrono::steady_clock::now();
    {
      std::lock_guard guard(lock);
      engine.unregister(advert(generation).full_name());
      (void)engine.register_service(advert(++generation), kStart);
    }
    waits.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
    std::this_thread::sleep_for(20ms);
  }
  flood.join();
  std::sort(waits.begin(), waits.end());
  std::printf("  %-52s flood thread CPU %8.3f s   command latency median %8.3f ms, max %9.3f ms (%zu commands)\n",
              what, cpu, waits[waits.size() / 2], waits.back(), waits.size());
}

// The farm is set up at once; each kind of drip then runs for `drips` packets, 50 ms apart. One
// thread runs the engine as the responder's loop does: a turn (take_due, next_wakeup) whenever the
// engine asks to be woken, and one per packet (handle first). The engine's clock follows the real
// one.
void run_farm(int drips) {
  namespace farm = mdns::farm;
  using Clock = std::chrono::steady_clock;
  std::mutex lock;
  mdns::MdnsEngine engine({kInterface}, {.ipv4 = true, .ipv6 = false});
  int generation = 0;
  const Clock::time_point t0 = Clock::now();
  auto engine_now = [&] { return kStart + (Clock::now() - t0); };
  auto milliseconds_since = [](Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  // Read as the browse thread of the program reads them.
  std::shared_ptr<mdns::BrowseEvents> events;
  std::thread reader;
  {
    std::lock_guard guard(lock);
    (void)engine.register_service(advert(generation), engine_now());
    events = engine.browse("_zarvi._tcp.local.", engine_now()).value();
    (void)engine.take_due(engine_now());
    const auto started = Clock::now();
    for (const farm::Packet& packet : farm::setup()) {
      engine.handle({.interface_index = 2, .source = packet.source, .source_port = mdns::kMdnsPort, .bytes = packet.bytes},
                    engine_now());
      (void)engine.take_due(engine_now());
    }
    std::printf("  farm set-up: %d A records of tgt.local, %d services naming it: %.1f ms\n", farm::kAddresses,
                farm::kSenders * farm::kServicesPerSender, milliseconds_since(started));
    reader = std::thread([events] {
      while (events->next()) {
      }
    });
  }
  const std::pair<farm::Drip, const char*> kinds[] = {{farm::Drip::RefreshA, "an A record of tgt.local again"},
                                                      {farm::Drip::Srv, "the SRV record of one service again"},
                                                      {farm::Drip::NewA, "a new A record of tgt.local"}};
  for (const auto& [kind, what] : kinds) {
    std::atomic<bool> done{false};
    std::vector<double> packet_turns;
    double all_turns = 0;
    double cpu = 0;
    double wall = 0;
    std::thread responder([&, kind = kind] {
      const double cpu_before = thread_cpu_seconds();
      const auto started = Clock::now();
      for (int n = 0; n < drips; ++n) {
        const farm::Packet packet = farm::drip(kind, n);
        const Clock::time_point arrives = started + n * 50ms;
        // The turns the engine asks for before the packet arrives.
        for (;;) {
          std::optional<mdns::MdnsClock::time_point> next;
          {
            std::lock_guard guard(lock);
            next = engine.next_wakeup();
          }
          if (!next) break;
          const auto now = engine_now();
          const Clock::time_point wake = *next <= now ? Clock::now() : Clock::now() + (*next - now);
          if (wake >= arrives) break;
          std::this_thread::sleep_until(wake);
          std::lock_guard guard(lock);
          const auto before = Clock::now();
          (void)engine.take_due(engine_now());
          (void)engine.next_wakeup();
          all_turns += milliseconds_since(before);
        }
        std::this_thread::sleep_until(arrives);
        std::lock_guard guard(lock);
        const auto before = Clock::now();
        engine.handle({.interface_index = 2, .source = packet.source, .source_port = mdns::kMdnsPort, .bytes = packet.bytes},
                      engine_now());
        (void)engine.take_due(engine_now());
        (void)engine.next_wakeup();
        packet_turns.push_back(milliseconds_since(before));
        all_turns += packet_turns.back();
      }
      cpu = thread_cpu_seconds() - cpu_before;
      wall = std::chrono::duration<double>(Clock::now() - started).count();
      done = true;
    });
    std::vector<double> waits;
    while (!done) {
      const auto asked = Clock::now();
      {
        std::lock_guard guard(lock);
        engine.unregister(advert(generation).full_name());
        (void)engine.register_service(advert(++generation), engine_now());
      }
      waits.push_back(milliseconds_since(asked));
      std::this_thread::sleep_for(300ms);
    }
    responder.join();
    std::sort(packet_turns.begin(), packet_turns.end());
    std::sort(waits.begin(), waits.end());
    std::printf("  drip of %-38s the packet's turn median %8.3f ms, max %8.3f ms; all turns %8.3f ms a packet;"
                " thread %5.1f %% of a core; command wait max %8.3f ms (%zu commands)\n",
                what, packet_turns[packet_turns.size() / 2], packet_turns.back(), all_turns / drips, 100 * cpu / wall,
                waits.back(), waits.size());
  }
  {
    std::lock_guard guard(lock);
    engine.stop_all_browses();
  }
  reader.join();
}

}  // namespace

int main() {
  run("4,096 records of one name, then 747 cache-flush", mdns::record_flood());
  run("40 adverts of 2,900 TXT keys, then 20 empty", txt_flood());
  run_farm(60);
  return 0;
}
