// Discovery between two devices with real responders: this process is device A in one network
// namespace, and device B lives in the other, reached through a veth pair (10.77.0.1 and 10.77.0.2).
// Everything of B (its responder, its listeners and their threads) is made on a thread that has
// entered B's namespace, so its sockets and the threads it starts stay there.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "base/unique_fd.h"
#include "support/child_process.h"
#include "support/wait_until.h"
#include "native_transport/native_handshake.h"
#include "native_transport/native_listener.h"
#include "native_transport/native_test_hook.h"
#include "discovery/nearby_discovery.h"
#include "discovery/nearby_discovery_browse.h"
#include "discovery/nearby_visibility.h"
#include "nearby/mdns/dns_message_writer.h"
#include "discovery/nearby_discovery_events.h"
#include "nearby/nearby_frame.h"
#include "nearby/nearby_message_text.h"
#include "nearby/nearby_send_invite.h"

namespace zarvi::nearby {
namespace {

using namespace std::chrono_literals;
using discovery::Browsing;
using discovery::NearbyDiscovery;
using discovery::nearby_browse;
using discovery::nearby_hide;
using discovery::nearby_set_visible;

const base::IpAddress kAddressOfB = *base::IpAddress::parse("10.77.0.2");
// Bounds a wait for mDNS traffic between the namespaces; it measures nothing.
constexpr auto kPatience = 60s;

struct Device {
  std::shared_ptr<Nearby> nearby = Nearby::create();
  std::shared_ptr<native_transport::NativeSessions> sessions = native_transport::NativeSessions::create();
  std::shared_ptr<NearbyDiscovery> discovery =
      NearbyDiscovery::create(nearby, {.create_responder = {}, .native_sessions = sessions});
};

// Runs `work` on a fresh thread inside device B's namespace and gives its result.
template <class Work>
auto in_b(Work work) -> decltype(work()) {
  return std::async(std::launch::async, [&] {
           const char* path = std::getenv("ZARVI_PEER_NETNS");
           if (path == nullptr) throw std::runtime_error("ZARVI_PEER_NETNS is not set");
           const base::UniqueFd ns(::open(path, O_RDONLY | O_CLOEXEC));
           if (!ns.valid() || ::setns(ns.get(), CLONE_NEWNET) != 0) throw std::runtime_error("setns failed");
           return work();
         })
      .get();
}

std::string full_name(const std::string& instance) { return instance + "._zarvi._tcp.local."; }

std::string instance_of(Nearby& nearby) { return (*nearby.lock())->instance.value_or(""); }
std::optional<std::uint16_t> exchange_port_of(Nearby& nearby) { return (*nearby.lock())->exchange_port; }

std::optional<NearbyPeer> peer(Nearby& nearby, const std::string& id) {
  auto state = nearby.lock();
  const auto found = (*state)->peers.find(id);
  if (found == (*state)->peers.end()) return std::nullopt;
  return found->second;
}
bool knows(Nearby& nearby, const std::string& id) { return peer(nearby, id).has_value(); }

// B's advert as Debian's python3-zeroconf resolves it from A: port, addresses and TXT entries in order.
nlohmann::json resolved_by_zeroconf(const std::string& full_name) {
  const Result<testing::Finished> finished = testing::ChildProcess::run(
      {.argv = {"/usr/bin/python3", ZARVI_SOURCE_DIR "/tests/netns/nearby_discovery_zeroconf_probe.py", full_name, "30"},
       .err = testing::Stdio::pipe()},
      std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
  if (!finished) return {{"error", finished.error()}};
  const nlohmann::json parsed = nlohmann::json::parse(finished->out, nullptr, false);
  if (parsed.is_discarded()) return {{"error", finished->out + finished->err}};
  return parsed;
}

void set_visible_in_b(Device& b, std::string_view name) {
  ASSERT_TRUE(in_b([&] { return nearby_set_visible(*b.discovery, name); }));
}

// A browses and B turns visible as `name`: B's full name once A knows it, or nothing (reported).
std::string known_to_browsing_a(Device& a, Device& b, std::string_view name) {
  EXPECT_TRUE(nearby_browse(*a.discovery, Browsing::On));
  set_visible_in_b(b, name);
  std::string id = full_name(instance_of(*b.nearby));
  if (!testing::wait_until([&] { return knows(*a.nearby, id); }, kPatience, "device a to know the first peer", 50ms)) {
    ADD_FAILURE() << "device a never knew " << id;
    return {};
  }
  return id;
}

// Threads of this process that carry the browse thread's name.
int browse_threads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "nearby-browse") ++count;
  }
  return count;
}

TEST(NearbyDiscoveryPair, AVisibleDeviceIsFoundWithItsAdvertAndNeverItsOwn) {
  Device a;
  Device b;
  ASSERT_TRUE(nearby_set_visible(*a.discovery, "Ann"));
  ASSERT_TRUE(nearby_browse(*a.discovery, Browsing::On));
  set_visible_in_b(b, " \t Bea \u3000");
  const std::string id = full_name(instance_of(*b.nearby));
  ASSERT_TRUE(testing::wait_until([&] { return knows(*a.nearby, id); }, kPatience, "device a to know the peer", 50ms))
      << id;

  const Result<std::uint16_t> transport = in_b([&] { return native_transport::native_listen(b.sessions); });
  ASSERT_TRUE(transport);
  ASSERT_NE(*transport, 0);
  const NearbyPeer seen = *peer(*a.nearby, id);
  EXPECT_EQ(seen.name, "Bea");
  EXPECT_EQ(seen.kind, 'd');
  EXPECT_EQ(seen.address, kAddressOfB);
  EXPECT_EQ(seen.exchange_port, exchange_port_of(*b.nearby));
  EXPECT_EQ(seen.transport_port, *transport);
  EXPECT_EQ(nearby_peer_transport_addr(*a.nearby, id), std::pair(kAddressOfB, *transport));
  EXPECT_FALSE(knows(*a.nearby, full_name(instance_of(*a.nearby))));

  const nlohmann::json other_view = resolved_by_zeroconf(id);
  EXPECT_EQ(other_view.value("port", 0), *exchange_port_of(*b.nearby)) << other_view;
  const nlohmann::json addresses = other_view.value("addresses", nlohmann::json::array());
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), "10.77.0.2"), addresses.end()) << addresses;
  EXPECT_EQ(other_view.value("txt", nlohmann::json()),
            nlohmann::json::parse(R"([["v","1"],["n","Bea"],["k","d"],["t",")" + std::to_string(*transport) + R"("]])"));
}

TEST(NearbyDiscoveryPair, SettingVisibleAgainWithdrawsTheFirstAdvert) {
  Device a;
  Device b;
  const std::string first = known_to_browsing_a(a, b, " \t\n ");
  ASSERT_FALSE(first.empty());
  const auto port = exchange_port_of(*b.nearby);
  EXPECT_EQ(peer(*a.nearby, first)->name, "Someone");

  set_visible_in_b(b, "two");
  const std::string second = full_name(instance_of(*b.nearby));
  EXPECT_NE(second, first);
  EXPECT_EQ(exchange_port_of(*b.nearby), port);
  EXPECT_TRUE(testing::wait_until([&] { return knows(*a.nearby, second) && !knows(*a.nearby, first); }, kPatience,
                                  "device a to know the second peer and forget the first", 50ms));
  EXPECT_EQ(peer(*a.nearby, second)->name, "two");
}

TEST(NearbyDiscoveryPair, HidingWithdrawsTheAdvertAndKeepsTheListener) {
  Device a;
  Device b;
  const std::string first = known_to_browsing_a(a, b, "Bea");
  ASSERT_FALSE(first.empty());
  const auto port = exchange_port_of(*b.nearby);

  ASSERT_TRUE(in_b([&] { return nearby_hide(*b.discovery); }));
  {
    auto state = b.nearby->lock();
    EXPECT_FALSE((*state)->visible);
    EXPECT_FALSE((*state)->instance);
    EXPECT_EQ((*state)->exchange_port, port);
  }
  EXPECT_TRUE(testing::wait_until([&] { return !knows(*a.nearby, first); }, kPatience,
                                  "device a to forget the first peer", 50ms));

  set_visible_in_b(b, "Bea");
  const std::string again = full_name(instance_of(*b.nearby));
  EXPECT_NE(again, first);
  EXPECT_EQ(exchange_port_of(*b.nearby), port);
  EXPECT_TRUE(
      testing::wait_until([&] { return knows(*a.nearby, again); }, kPatience, "device a to know the peer again", 50ms));
}

TEST(NearbyDiscoveryPair, BrowsingTwiceStartsOneBrowseAndSwitchingOffEmptiesTheTable) {
  ASSERT_TRUE(testing::wait_until([] { return browse_threads() == 0; }, kPatience,
                                  "the browse threads of earlier tests to end", 50ms))
      << "browse threads of earlier tests";
  Device a;
  Device b;
  ASSERT_TRUE(nearby_browse(*a.discovery, Browsing::On));
  ASSERT_TRUE(nearby_browse(*a.discovery, Browsing::On));
  set_visible_in_b(b, "Bea");
  const std::string id = full_name(instance_of(*b.nearby));
  ASSERT_TRUE(testing::wait_until([&] { return knows(*a.nearby, id); }, kPatience, "device a to know the peer", 50ms));
  // By now a second thread, had one been started, would carry its name too.
  EXPECT_EQ(browse_threads(), 1);

  ASSERT_TRUE(nearby_browse(*a.discovery, Browsing::Off));
  {
    auto state = a.nearby->lock();
    EXPECT_TRUE((*state)->peers.empty());
    EXPECT_FALSE((*state)->browsing);
  }
  EXPECT_TRUE(testing::wait_until([] { return browse_threads() == 0; }, kPatience, "the browse threads to end", 50ms));
  EXPECT_TRUE(nearby_browse(*a.discovery, Browsing::Off));

  ASSERT_TRUE(nearby_browse(*a.discovery, Browsing::On));
  EXPECT_TRUE(testing::wait_until([&] { return knows(*a.nearby, id); }, kPatience, "device a to know the peer", 50ms));
}

TEST(NearbyDiscoveryPair, WithoutNativeTransportTheAdvertCarriesZero) {
  Device a;
  Device b;
  native_transport::test_hook::poison_listener_state(*b.sessions);
  ASSERT_TRUE(nearby_browse(*a.discovery, Browsing::On));
  set_visible_in_b(b, "Bea");
  const std::string id = full_name(instance_of(*b.nearby));
  ASSERT_TRUE(testing::wait_until([&] { return knows(*a.nearby, id); }, kPatience, "device a to know the peer", 50ms));
  EXPECT_EQ(peer(*a.nearby, id)->transport_port, 0);
  EXPECT_EQ(nearby_peer_transport_addr(*a.nearby, id), std::nullopt);
}

// A peer is usually advertising already when the page starts browsing. Its adverts went out
// before we listened, so only the answers to our own first queries can tell of it: it must be in
// the table within a few seconds, not at some later re-announcement (python3-zeroconf sends none).
TEST(NearbyDiscoveryPair, AZeroconfAdvertMadeBeforeBrowsingIsFoundAtOnce) {
  const char* b_name = std::getenv("ZARVI_PEER_NETNS_NAME");
  ASSERT_NE(b_name, nullptr);
  for (const std::string interfaces : {"one", "all"}) {
    SCOPED_TRACE("zeroconf on " + interfaces + " interface(s)");
    const std::string instance = "zed-early-" + interfaces;
    Result<testing::ChildProcess> zeroconf = testing::ChildProcess::spawn(
        {.argv = {"ip", "netns", "exec", b_name, "/usr/bin/python3", ZARVI_SOURCE_DIR "/tests/netns/mdns_zeroconf_peer.py",
                  "register", "10.77.0.2", instance, "5557", interfaces}});
    ASSERT_TRUE(zeroconf) << zeroconf.error();
    ASSERT_EQ(zeroconf->read_line(kPatience), R"({"event": "registered"})");
    // Past its probes and announcements: nothing of the advert is on the wire any more.
    std::this_thread::sleep_for(3s);

    Device a;
    ASSERT_TRUE(nearby_browse(*a.discovery, Browsing::On));
    const std::string id = full_name(instance);
    ASSERT_TRUE(testing::wait_until([&] { return knows(*a.nearby, id); }, 5s, "device a to know the peer", 50ms)) << id;
    const NearbyPeer seen = *peer(*a.nearby, id);
    EXPECT_EQ(seen.name, "Zed");
    EXPECT_EQ(seen.kind, 'm');
    EXPECT_EQ(seen.address, kAddressOfB);
    EXPECT_EQ(seen.exchange_port, 5557);
    EXPECT_EQ(seen.transport_port, 6000);
    zeroconf->close_stdin();
    EXPECT_TRUE(zeroconf->wait_exit(kPatience));
  }
}

// Hostile hosts on the link send raw responses from B's namespace: from B's own address, or from a
// second address of B's end of the pair, so that B's real advert comes from another address.
constexpr const char* kOtherHost = "10.77.0.3";

// An address B's end of the pair holds while this lives (an IPv6 one without duplicate detection,
// so it is there at once, even when A holds it too).
class AddressOfB {
 public:
  explicit AddressOfB(std::string address) : address_(std::move(address)) { added_ = ip_in_b("add"); }
  ~AddressOfB() {
    if (added_) (void)ip_in_b("del");
  }
  [[nodiscard]] bool added() const { return added_; }

 private:
  [[nodiscard]] bool ip_in_b(const char* verb) const {
    const char* b_name = std::getenv("ZARVI_PEER_NETNS_NAME");
    if (b_name == nullptr) return false;
    const bool v6 = address_.find(':') != std::string::npos;
    std::vector<std::string> argv{"ip", "-n", b_name, "addr", verb, address_ + (v6 ? "/64" : "/24"), "dev", "veth0"};
    if (v6 && std::string_view(verb) == "add") argv.emplace_back("nodad");
    const auto finished = testing::ChildProcess::run({.argv = std::move(argv)}, 10s);
    return finished && finished->exit_code == 0;
  }
  std::string address_;
  bool added_ = false;
};

// The link-local address of veth0 in the namespace of the calling thread.
std::optional<base::IpAddress> link_local_of_veth0() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<base::IpAddress> found;
  for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET6 || std::string_view(entry->ifa_name) != "veth0") {
      continue;
    }
    std::array<std::uint8_t, 16> octets{};
    std::memcpy(octets.data(), &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr, 16);
    if (const auto address = base::IpAddress::v6(octets); address.is_ipv6_link_local()) found = address;
  }
  ::freeifaddrs(list);
  return found;
}

// Multicasts each message from `source` port 5353 inside B's namespace, as any responder would:
// to 224.0.0.251 from an IPv4 source, to ff02::fb on veth0 from an IPv6 one.
bool send_from_b(const std::string& source, const std::vector<mdns::DnsMessage>& messages) {
  return in_b([&] {
    const auto address = base::IpAddress::parse(source);
    if (!address) return false;
    const bool v6 = address->family == base::IpAddress::Family::V6;
    const base::UniqueFd fd(::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    if (!fd.valid() || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) {
      return false;
    }
    sockaddr_storage from{};
    sockaddr_storage group{};
    socklen_t length = 0;
    if (v6) {
      const unsigned veth = ::if_nametoindex("veth0");
      auto& from6 = reinterpret_cast<sockaddr_in6&>(from);
      auto& group6 = reinterpret_cast<sockaddr_in6&>(group);
      from6.sin6_family = group6.sin6_family = AF_INET6;
      from6.sin6_port = group6.sin6_port = htons(mdns::kMdnsPort);
      std::memcpy(&from6.sin6_addr, address->octets.data(), 16);
      from6.sin6_scope_id = group6.sin6_scope_id = veth;
      std::memcpy(&group6.sin6_addr, mdns::mdns_group_v6().octets.data(), 16);
      length = sizeof(sockaddr_in6);
      if (::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_MULTICAST_IF, &veth, sizeof veth) != 0) return false;
    } else {
      auto& from4 = reinterpret_cast<sockaddr_in&>(from);
      auto& group4 = reinterpret_cast<sockaddr_in&>(group);
      from4.sin_family = group4.sin_family = AF_INET;
      from4.sin_port = group4.sin_port = htons(mdns::kMdnsPort);
      std::memcpy(&from4.sin_addr, address->octets.data(), 4);
      group4.sin_addr.s_addr = htonl(0xE00000FB);  // 224.0.0.251
      length = sizeof(sockaddr_in);
      if (::setsockopt(fd.get(), IPPROTO_IP, IP_MULTICAST_IF, &from4.sin_addr, sizeof from4.sin_addr) != 0) return false;
    }
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&from), length) != 0) return false;
    for (const auto& message : messages) {
      const auto bytes = mdns::write_dns_message(message);
      if (!bytes || ::sendto(fd.get(), bytes->data(), bytes->size(), 0, reinterpret_cast<const sockaddr*>(&group),
                             length) != static_cast<ssize_t>(bytes->size())) {
        return false;
      }
      // Paced a little, as the receiving socket's buffer is what it is.
      std::this_thread::sleep_for(2ms);
    }
    return true;
  });
}

mdns::DnsName dns_name(const std::string& text) { return mdns::DnsName::from_text(text).value(); }

mdns::DnsRecord ptr_record(const std::string& instance) {
  return {.name = dns_name("_zarvi._tcp.local."), .type = mdns::record_type::kPtr, .ttl = 4500,
          .data = mdns::PtrData{dns_name(full_name(instance))}};
}

// PTR, SRV, TXT (n, k, t) and one address record (A or AAAA) of one advert; the service's port is
// `port`, its native transport's `transport` (the same when 0).
std::vector<mdns::DnsRecord> advert_records(const std::string& instance, const std::string& address, std::uint16_t port,
                                            std::uint16_t transport = 0) {
  const mdns::DnsName full = dns_name(full_name(instance));
  const mdns::DnsName host = dns_name(instance + ".local.");
  const base::IpAddress ip = *base::IpAddress::parse(address);
  const std::string t = std::to_string(transport == 0 ? port : transport);
  return {ptr_record(instance),
          {.name = full, .type = mdns::record_type::kSrv, .cache_flush = true, .ttl = 120,
           .data = mdns::SrvData{.port = port, .target = host}},
          {.name = full, .type = mdns::record_type::kTxt, .cache_flush = true, .ttl = 4500,
           .data = mdns::txt_data({{"v", "1"}, {"n", instance}, {"k", "d"}, {"t", t}})},
          {.name = host,
           .type = ip.family == base::IpAddress::Family::V4 ? mdns::record_type::kA : mdns::record_type::kAaaa,
           .cache_flush = true, .ttl = 120, .data = mdns::AddressData{ip}}};
}

mdns::DnsMessage response(std::vector<mdns::DnsRecord> records) {
  return {.flags = mdns::kFlagResponse | mdns::kFlagAuthoritative, .answers = std::move(records)};
}

std::size_t peers_from(Nearby& nearby, const base::IpAddress& source) {
  auto state = nearby.lock();
  return static_cast<std::size_t>(std::count_if((*state)->peers.begin(), (*state)->peers.end(),
                                                [&](const auto& entry) { return entry.second.address == source; }));
}

// One host of the link floods discovery; B, visible afterwards from its own address, is still found
// within a few seconds.
TEST(NearbyDiscoveryPair, AFloodFromOneHostLeavesRoomForAPeerFromAnother) {
  struct Flood {
    const char* what;
    std::vector<mdns::DnsMessage> packets;
    std::size_t listed;  // of the flood's adverts, once A has taken them in
  };
  std::vector<mdns::DnsMessage> unresolved;
  for (int packet = 0; packet < 3; ++packet) {
    std::vector<mdns::DnsRecord> records;
    for (int i = 0; i < 200; ++i) records.push_back(ptr_record("ghost-" + std::to_string(packet * 200 + i)));
    unresolved.push_back(response(std::move(records)));
  }
  std::vector<mdns::DnsMessage> resolved;
  for (int packet = 0; packet < 60; ++packet) {
    std::vector<mdns::DnsRecord> records;
    for (int i = 0; i < 5; ++i) {
      const int n = packet * 5 + i;
      for (auto& record : advert_records("flood-" + std::to_string(n), kOtherHost, static_cast<std::uint16_t>(7000 + n))) {
        records.push_back(std::move(record));
      }
    }
    resolved.push_back(response(std::move(records)));
  }
  const Flood floods[] = {
      {"600 services that never resolve, in 3 responses", std::move(unresolved), 0},
      {"300 resolved adverts, 5 to a response", std::move(resolved), discovery::kMaxPeersPerSource},
  };
  AddressOfB other(kOtherHost);
  ASSERT_TRUE(other.added());
  for (const Flood& flood : floods) {
    SCOPED_TRACE(flood.what);
    Device a;
    Device b;
    ASSERT_TRUE(nearby_browse(*a.discovery, Browsing::On));
    ASSERT_TRUE(send_from_b(kOtherHost, flood.packets));
    const auto flooder = *base::IpAddress::parse(kOtherHost);
    if (flood.listed > 0) {
      EXPECT_TRUE(testing::wait_until([&] { return peers_from(*a.nearby, flooder) >= flood.listed; }, 10s,
                                      "the flood's adverts to be listed", 50ms));
    } else {
      std::this_thread::sleep_for(1s);
    }

    set_visible_in_b(b, "Real");
    const std::string id = full_name(instance_of(*b.nearby));
    EXPECT_TRUE(testing::wait_until([&] { return knows(*a.nearby, id); }, 5s, "device a to know the real peer", 50ms))
        << id;
    EXPECT_EQ(peers_from(*a.nearby, flooder), flood.listed);
  }
}

// Accepts and at once closes every connection to this machine's loopback address of `family`
// (127.0.0.1 or ::1) at port(), in A's namespace, counting them.
class CountingLoopbackListener {
 public:
  explicit CountingLoopbackListener(int family = AF_INET)
      : fd_(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET6) {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
      v6.sin6_family = AF_INET6;
      v6.sin6_addr = in6addr_loopback;
      length = sizeof v6;
    } else {
      auto& v4 = reinterpret_cast<sockaddr_in&>(address);
      v4.sin_family = AF_INET;
      v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof v4;
    }
    if (!fd_.valid() || ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd_.get(), 16) != 0 || ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                     : reinterpret_cast<sockaddr_in&>(address).sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd ready{.fd = fd_.get(), .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        const int connection = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        ++accepted_;
        ::close(connection);
      }
    });
  }
  ~CountingLoopbackListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] int accepted() const { return accepted_; }

 private:
  base::UniqueFd fd_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// What the page would do with a peer that must not be reached: no invite target, no native session.
void expect_unreachable(Nearby& nearby, const std::string& id) {
  const Result<InviteTarget> target = nearby_invite_target(nearby, id, "secret-token");
  if (target) {
    ADD_FAILURE() << "an invite target at " << target->address.text();
    EXPECT_FALSE(nearby_send_invite(nearby, *target, "secret-token"));
  } else {
    EXPECT_EQ(target.error(), "That device is no longer nearby.");
  }
  EXPECT_FALSE(native_transport::native_initiate(nearby, id));
}

// B's advert names A's own loopback address, where a service of A listens: nothing that goes
// through the peer table reaches it. A second advert of B in the same response shows it arrived.
TEST(NearbyDiscoveryPair, AnAdvertNamingLoopbackFromAnotherHostReachesNothingOfThisMachine) {
  CountingLoopbackListener listener;
  ASSERT_NE(listener.port(), 0);
  Device a;
  ASSERT_TRUE(nearby_browse(*a.discovery, Browsing::On));
  std::vector<mdns::DnsRecord> records = advert_records("loopy", "127.0.0.1", listener.port());
  for (auto& record : advert_records("plain", "10.77.0.2", listener.port())) records.push_back(std::move(record));
  ASSERT_TRUE(send_from_b("10.77.0.2", {response(std::move(records))}));
  ASSERT_TRUE(testing::wait_until([&] { return knows(*a.nearby, full_name("plain")); }, 10s,
                                  "device a to know the plain advert", 50ms));
  EXPECT_FALSE(knows(*a.nearby, full_name("loopy")));

  expect_unreachable(*a.nearby, full_name("loopy"));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(listener.accepted(), 0);
}

// B sends from A's own link-local address, which a host on the link can take as its own for IPv6
// (the kernel delivers such packets, unlike IPv4 ones from a local source): adverts naming A's
// loopback addresses, where services of A listen, arrive over veth0 all the same and reach nothing.
// A third advert in the same response shows it arrived.
TEST(NearbyDiscoveryPair, AnIpv6AdvertFromThisMachinesOwnAddressNamingLoopbackReachesNothingOfIt) {
  const std::optional<base::IpAddress> own = link_local_of_veth0();
  ASSERT_TRUE(own);
  AddressOfB forged(own->text());
  ASSERT_TRUE(forged.added());
  CountingLoopbackListener v4(AF_INET);
  CountingLoopbackListener v6(AF_INET6);
  ASSERT_NE(v4.port(), 0);
  ASSERT_NE(v6.port(), 0);
  Device a;
  ASSERT_TRUE(nearby_browse(*a.discovery, Browsing::On));
  std::vector<mdns::DnsRecord> records = advert_records("loopy4", "127.0.0.1", v4.port());
  for (auto& record : advert_records("loopy6", "::1", v6.port())) records.push_back(std::move(record));
  for (auto& record : advert_records("plain", "fd77::2", v6.port())) records.push_back(std::move(record));
  ASSERT_TRUE(send_from_b(own->text(), {response(std::move(records))}));
  ASSERT_TRUE(testing::wait_until([&] { return knows(*a.nearby, full_name("plain")); }, 10s,
                                  "device a to know the plain advert", 50ms));
  EXPECT_FALSE(knows(*a.nearby, full_name("loopy4")));
  EXPECT_FALSE(knows(*a.nearby, full_name("loopy6")));
  expect_unreachable(*a.nearby, full_name("loopy4"));
  expect_unreachable(*a.nearby, full_name("loopy6"));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(v4.accepted(), 0);
  EXPECT_EQ(v6.accepted(), 0);
}

// A TCP listener on every IPv6 address of the namespace it was made in.
class Ipv6Listener {
 public:
  Ipv6Listener() : fd_(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    socklen_t length = sizeof address;
    if (!fd_.valid() || ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd_.get(), 4) != 0 || ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin6_port);
  }
  [[nodiscard]] std::uint16_t port() const { return port_; }
  // The next connection, or nothing when none comes within kPatience.
  [[nodiscard]] std::optional<platform::net::TcpStream> accept() const {
    pollfd ready{.fd = fd_.get(), .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) <= 0) return std::nullopt;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    base::UniqueFd connection(::accept4(fd_.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC));
    if (!connection.valid()) return std::nullopt;
    return platform::net::TcpStream(std::move(connection), peer, length);
  }

 private:
  base::UniqueFd fd_;
  std::uint16_t port_ = 0;
};

// A peer that announces only its link-local IPv6 address (no A record), as some devices do: the
// invite and a native session reach it through the link its advert arrived on.
TEST(NearbyDiscoveryPair, APeerAdvertisingOnlyItsLinkLocalAddressIsReachedThroughThatLink) {
  const std::optional<base::IpAddress> address_of_b = in_b([] { return link_local_of_veth0(); });
  ASSERT_TRUE(address_of_b);
  const auto listeners = in_b([] { return std::pair(std::make_unique<Ipv6Listener>(), std::make_unique<Ipv6Listener>()); });
  const Ipv6Listener& exchange = *listeners.first;
  const Ipv6Listener& transport = *listeners.second;
  ASSERT_NE(exchange.port(), 0);
  ASSERT_NE(transport.port(), 0);
  Device a;
  ASSERT_TRUE(nearby_browse(*a.discovery, Browsing::On));
  ASSERT_TRUE(send_from_b(address_of_b->text(),
                          {response(advert_records("linky", address_of_b->text(), exchange.port(), transport.port()))}));
  const std::string id = full_name("linky");
  ASSERT_TRUE(testing::wait_until([&] { return knows(*a.nearby, id); }, 10s, "device a to know the peer", 50ms));
  base::IpAddress scoped = *address_of_b;
  scoped.scope_id = ::if_nametoindex("veth0");
  EXPECT_EQ(peer(*a.nearby, id)->address, scoped);

  // The invite: B reads it and answers with its own token.
  std::future<std::string> invite_seen = std::async(std::launch::async, [&] {
    auto stream = exchange.accept();
    if (!stream) return std::string("no connection");
    auto invite = nearby_read_frame(*stream, platform::net::deadline_after(kPatience));
    if (!invite) return invite.error();
    (void)nearby_write_frame(*stream, nearby_reply_json("their-token"), platform::net::deadline_after(kPatience));
    return *invite;
  });
  const Result<InviteTarget> target = nearby_invite_target(*a.nearby, id, "my-token");
  ASSERT_TRUE(target) << target.error();
  const Result<std::string> answer = nearby_send_invite(*a.nearby, *target, "my-token");
  EXPECT_EQ(answer ? *answer : answer.error(), "their-token");
  EXPECT_NE(invite_seen.get().find("\"my-token\""), std::string::npos);

  // A native session: B takes the handshake.
  std::future<Result<native_transport::NativeLink>> accepted = std::async(std::launch::async, [&] {
    auto stream = transport.accept();
    if (!stream) return Result<native_transport::NativeLink>(fail("no connection"));
    return native_transport::native_accept_handshake(std::move(*stream));
  });
  const auto initiated = native_transport::native_initiate(*a.nearby, id);
  EXPECT_TRUE(initiated) << initiated.error();
  const auto answered = accepted.get();
  EXPECT_TRUE(answered) << answered.error();
}

}  // namespace
}  // namespace zarvi::nearby
