// The browsing side: PTR queries for each browsed service type, sent at once and then backing off
// (1 s, 2 s, 4 s ... up to an hour's worth at 60 s), questions for whatever a found service still
// lacks (SRV, TXT, addresses), and browse events when a service becomes complete, changes, or goes.
//
// The network decides what is announced, so what one sender can make us do is bounded: a service
// is followed only while fewer than kMaxInstancesPerSource of the followed ones were learnt from
// that sender; one that has not resolved kResolveDeadline after it was learnt is let go (its PTR
// record forgotten, so only a fresh announcement brings it back); and its own questions stop after
// kMaxUnansweredQueries go unanswered. A response re-resolves only the services it carried records
// of. Sources can be forged on a link, so this raises the cost of a flood rather than ending it.
#pragma once

#include <chrono>
#include <cstdint>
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

// Where a response came from.
struct ResponseOrigin {
  base::IpAddress source;
  // Sent from this machine: the source is a loopback address or one of its own. Only then may an
  // advert name a loopback address, which elsewhere would point us at our own services.
  bool this_machine = false;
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
  // Ages the cache, lets go of services past their deadline and brings the streams up to date.
  void update(MdnsClock::time_point now);
  // The queries due at `now`; each is sent on every interface.
  [[nodiscard]] std::vector<DnsMessage> due_queries(MdnsClock::time_point now);
  [[nodiscard]] std::optional<MdnsClock::time_point> next_wakeup() const;
  // The record cache's work so far (RecordCache::steps), for tests.
  [[nodiscard]] std::uint64_t cache_steps() const noexcept { return cache_.steps(); }

  // For tests: how many times a followed service has been resolved from the cache.
  [[nodiscard]] std::uint64_t resolutions() const noexcept { return resolutions_; }

 private:
  struct Instance {
    DnsName full;
    // The sender of the PTR record it is followed for; empty when the record was cached before
    // the browse began. A key of followed_per_source.
    std::string learnt_from;
    MdnsClock::time_point learnt_at;
    // The sender of the last response that carried its SRV record.
    std::optional<base::IpAddress> srv_source{};
    // The SRV target's key while it has one: a key of Browse::by_target.
    std::string target{};
    std::optional<ResolvedService> last_resolved{};
    MdnsClock::time_point next_query;
    std::chrono::seconds query_interval = kFirstQueryInterval;
    int unanswered_queries = 0;
    bool complete = false;
  };
  struct Browse {
    DnsName type;
    std::vector<std::shared_ptr<BrowseEvents>> streams;
    MdnsClock::time_point next_query;
    std::chrono::seconds query_interval = kFirstQueryInterval;
    std::map<std::string, Instance> instances;  // by full name key
    std::map<std::string, std::size_t> followed_per_source;
    std::multimap<std::string, std::string> by_target;  // SRV target key -> full name key
    // Services that never resolved, by the time they are let go.
    std::set<std::pair<MdnsClock::time_point, std::string>> deadlines;
  };
  using Instances = std::map<std::string, Instance>;

  // Starts following `full` unless the browse or the sender's share is full.
  bool follow(Browse& browse, const DnsName& full, const std::string& source, MdnsClock::time_point now);
  void unfollow(Browse& browse, Instances::iterator it);
  // Stops following the services whose PTR record has left the cache.
  void drop_absent(Browse& browse);
  void drop_past_deadline(Browse& browse, MdnsClock::time_point now);
  // Resolves the service again from the cache and tells the streams when that changed anything.
  void refresh(Browse& browse, Instance& instance);
  void set_target(Browse& browse, Instance& instance, std::string target);

  [[nodiscard]] std::optional<ResolvedService> resolve(const Instance& instance);
  void missing_questions(Instance& instance, std::vector<DnsQuestion>& questions) const;
  // The records a complete service is made of: its SRV and TXT, and its target's addresses.
  [[nodiscard]] std::vector<std::pair<DnsName, std::uint16_t>> wanted_records(const Instance& instance) const;

  RecordCache cache_;
  std::map<std::string, Browse> browses_;  // by type key
  std::uint64_t resolutions_ = 0;
};

}  // namespace zarvi::nearby::mdns
