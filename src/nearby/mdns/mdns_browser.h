// The browsing side: PTR queries for each browsed service type, sent at once and then backing off
// (1 s, 2 s, 4 s ... up to an hour's worth at 60 s), questions for whatever a found service still
// lacks (SRV, TXT, addresses), and browse events when a service becomes complete, changes, or goes.
//
// The network decides what is announced, so what one sender can make us do is bounded: a service
// is followed only while fewer than kMaxInstancesPerSource of the followed ones were learnt from
// that sender; one that has not resolved kResolveDeadline after it was learnt is let go (its PTR
// record forgotten, so only a fresh announcement brings it back); and its own questions stop after
// kMaxUnansweredQueries go unanswered. Sources can be forged on a link, so this raises the cost of a
// flood rather than ending it.
//
// The work one packet causes is bounded by that packet, whatever is cached: a response resolves
// again the services it carried SRV or TXT records of; an address record that changes a host's
// addresses (at most kMaxAddressesPerName of each family, see RecordCache) reaches the services on
// that host through an index, and they are resolved again at most kResolvesPerTurn to a turn of
// the responder's loop; and what is due (questions, refreshes, expiries, deadlines) is kept in
// time order, so that looking for it costs in proportion to what is due.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/ip_address.h"
#include "nearby/mdns/browse_events.h"
#include "nearby/mdns/dns_message.h"
#include "nearby/mdns/mdns_packet.h"
#include "nearby/mdns/record_cache.h"

namespace zarvi::nearby::mdns {

inline constexpr std::chrono::seconds kFirstQueryInterval{1};
inline constexpr std::chrono::seconds kLongestQueryInterval{60};
// Services followed per browsed type; more are taken once some have gone. Keeps the work per
// received packet bounded whatever the network announces.
inline constexpr std::size_t kMaxInstancesPerBrowse = 512;
// Services of one browsed type followed because of one sender's PTR records.
inline constexpr std::size_t kMaxInstancesPerSource = 32;
// A followed service that has not resolved this long after its PTR record was learnt is let go.
inline constexpr std::chrono::seconds kResolveDeadline{10};
// Questions asked for a service's missing records before it is left to announce itself.
inline constexpr int kMaxUnansweredQueries = 3;
// Services resolved again in one turn because their host's addresses changed, less those the
// turn's packets already resolved; the rest wait for later turns, at most one every
// kQueuedRefreshInterval. A host that changes again meanwhile costs nothing more: each service
// waits once.
inline constexpr std::size_t kResolvesPerTurn = 16;
inline constexpr std::chrono::milliseconds kQueuedRefreshInterval{20};

// Where a response came from.
struct ResponseOrigin {
  base::IpAddress source;
  // The interface it arrived on: a link-local address it names is reached through that one.
  unsigned interface_index = 0;
  // It arrived on the loopback interface, so this machine sent it. Only then may an advert name a
  // loopback address, which elsewhere would point us at our own services. The source address
  // proves nothing: any host on the link can send from ours.
  bool loopback_interface = false;
};

class MdnsBrowser {
 public:
  // A new stream for `type`; several streams of one type share its queries.
  [[nodiscard]] std::shared_ptr<BrowseEvents> browse(const DnsName& type, MdnsClock::time_point now);
  // Ends every stream of `type`.
  void stop(const DnsName& type);
  void stop_all();

  // The records of a response from the network.
  void on_response(const DnsMessage& message, const ResponseOrigin& origin, MdnsClock::time_point now);
  // Ages the cache, lets go of services past their deadline, resolves again a turn's share of the
  // services whose host changed, and brings the streams up to date. Ends the turn.
  void update(MdnsClock::time_point now);
  // The queries due at `now`; each is sent on every interface.
  [[nodiscard]] std::vector<DnsMessage> due_queries(MdnsClock::time_point now);
  [[nodiscard]] std::optional<MdnsClock::time_point> next_wakeup() const;
  // The record cache's work so far (RecordCache::steps), for tests.
  [[nodiscard]] std::uint64_t cache_steps() const noexcept { return cache_.steps(); }

  // For tests: how many times a followed service has been resolved from the cache, and how many
  // address records have been read out of it for the services' hosts.
  [[nodiscard]] std::uint64_t resolutions() const noexcept { return resolutions_; }
  [[nodiscard]] std::uint64_t address_records_read() const noexcept { return address_records_read_; }

 private:
  struct Instance {
    DnsName full;
    std::string full_text;  // full.text(), as events name it
    // The sender of the PTR record it is followed for; empty when the record was cached before
    // the browse began. A key of followed_per_source.
    std::string learnt_from;
    MdnsClock::time_point learnt_at;
    // The sender of the last response that carried its SRV record.
    std::optional<base::IpAddress> srv_source{};
    // The SRV target's key while it has one: a key of hosts_.
    std::string target{};
    std::optional<ResolvedService> last_resolved{};
    MdnsClock::time_point next_query;
    std::chrono::seconds query_interval = kFirstQueryInterval;
    int unanswered_queries = 0;
    bool complete = false;
    // Its place in Browse::questions while it still asks for what it lacks.
    std::optional<MdnsClock::time_point> asks_at{};
    // Waiting in refresh_queue_ because its host's addresses changed.
    bool refresh_queued = false;
  };
  using Instances = std::map<std::string, Instance>;
  struct Browse {
    DnsName type;
    std::string type_key;
    std::vector<std::shared_ptr<BrowseEvents>> streams;
    MdnsClock::time_point next_query;
    std::chrono::seconds query_interval = kFirstQueryInterval;
    Instances instances;  // by full name key
    std::map<std::string, std::size_t> followed_per_source;
    // Services that never resolved, by the time they are let go.
    std::set<std::pair<MdnsClock::time_point, std::string>> deadlines;
    // Services that lack records, by the time of their next question.
    std::set<std::pair<MdnsClock::time_point, std::string>> questions;
  };
  // A service of one browse: type key and full name key.
  using ServiceKey = std::pair<std::string, std::string>;
  // A host name that SRV records of followed services name.
  struct Host {
    // Instances stay where they are in their map until they are let go, and leave here first.
    std::map<ServiceKey, Instance*> services;
    // Its addresses as its services take them (IPv4 first, each family in the order learnt), read
    // from the cache once after each change; nothing until then.
    std::optional<std::vector<base::IpAddress>> addresses{};
  };

  // Starts following `full` unless the browse or the sender's share is full.
  bool follow(Browse& browse, const DnsName& full, const std::string& source, MdnsClock::time_point now);
  void unfollow(Browse& browse, Instances::iterator it);
  void drop_past_deadline(Browse& browse, MdnsClock::time_point now);
  // Applies what the cache lost or learnt: a service goes with its PTR record; those whose SRV or
  // TXT records changed are added to `changed`; those on a host whose addresses changed are queued.
  void follow_cache_changes(std::set<ServiceKey>& changed);
  void host_changed(const std::string& host_key);
  void refresh_queued(MdnsClock::time_point now);
  // Resolves the service again from the cache and tells the streams when that changed anything.
  void refresh(Browse& browse, const std::string& key, Instance& instance);
  void set_target(const Browse& browse, const std::string& key, Instance& instance, std::string target);
  // Puts the service in Browse::questions, or takes it out, as it now asks or not.
  void schedule_questions(Browse& browse, const std::string& key, Instance& instance);
  [[nodiscard]] Instance* find(const ServiceKey& service);

  [[nodiscard]] std::optional<ResolvedService> resolve(const Instance& instance, const DnsRecord* srv_record);
  [[nodiscard]] const std::vector<base::IpAddress>& host_addresses(const std::string& host_key, const DnsName& host);
  void missing_questions(Instance& instance, std::vector<DnsQuestion>& questions) const;
  // A record that a followed service is made of: the SRV or TXT of a complete one, or an address of
  // a host that one names.
  [[nodiscard]] bool wanted(const DnsName& name, std::uint16_t type) const;

  RecordCache cache_;
  std::map<std::string, Browse> browses_;  // by type key
  std::map<std::string, Host> hosts_;      // by name key
  std::deque<ServiceKey> refresh_queue_;
  MdnsClock::time_point next_queued_refresh_{};
  std::size_t resolved_this_turn_ = 0;
  std::uint64_t resolutions_ = 0;
  std::uint64_t address_records_read_ = 0;
};

}  // namespace zarvi::nearby::mdns
