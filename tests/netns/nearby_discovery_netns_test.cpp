// Discovery between two devices with real responders: this process is device A in one network
// namespace, and device B lives in the other, reached through a veth pair (10.77.0.1 and 10.77.0.2).
// Everything of B (its responder, its listeners and their threads) is made on a thread that has
// entered B's namespace, so its sockets and the threads it starts stay there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "base/unique_fd.h"
#include "support/child_process.h"
#include "support/wait_until.h"
#include "native_transport/native_listener.h"
#include "native_transport/native_test_hook.h"
#include "discovery/nearby_discovery.h"
#include "discovery/nearby_discovery_browse.h"
#include "discovery/nearby_visibility.h"
#include "nearby/nearby_discovery_events.h"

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

}  // namespace
}  // namespace zarvi::nearby
