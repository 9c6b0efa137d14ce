// The browsing side: PTR queries for each browsed service type, sent at once and then backing off
// (1 s, 2 s, 4 s ... up to an hour's worth at 60 s), questions for whatever a found service still
// lacks (SRV, TXT, addresses), and browse events when a service becomes complete, changes, or goes.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

class MdnsBrowser {
 public:
  // A new stream for `type`; several streams of one type share its queries.
  [[nodiscard]] std::shared_ptr<BrowseEvents> browse(const DnsName& type, MdnsClock::time_point now);
  // Ends every stream of `type`.
  void stop(const DnsName& type);
  void stop_all();

  // The records of a response from the network.
  void on_response(const DnsMessage& message, MdnsClock::time_point now);
  // Ages the cache and brings the streams up to date with it.
  void update(MdnsClock::time_point now);
  // The queries due at `now`; each is sent on every interface.
  [[nodiscard]] std::vector<DnsMessage> due_queries(MdnsClock::time_point now);
  [[nodiscard]] std::optional<MdnsClock::time_point> next_wakeup() const;
  // The record cache's work so far (RecordCache::steps), for tests.
  [[nodiscard]] std::uint64_t cache_steps() const noexcept { return cache_.steps(); }

 private:
  struct Instance {
    DnsName full;
    std::optional<ResolvedService> last_resolved;
    MdnsClock::time_point next_query;
    std::chrono::seconds query_interval = kFirstQueryInterval;
    bool complete = false;
  };
  struct Browse {
    DnsName type;
    std::vector<std::shared_ptr<BrowseEvents>> streams;
    MdnsClock::time_point next_query;
    std::chrono::seconds query_interval = kFirstQueryInterval;
    std::map<std::string, Instance> instances;  // by full name key
  };

  [[nodiscard]] std::optional<ResolvedService> resolve(const DnsName& full) const;
  void missing_questions(Instance& instance, std::vector<DnsQuestion>& questions) const;
  // The records a complete service is made of: its SRV and TXT, and its target's addresses.
  [[nodiscard]] std::vector<std::pair<DnsName, std::uint16_t>> wanted_records(const Instance& instance) const;

  RecordCache cache_;
  std::map<std::string, Browse> browses_;  // by type key
};

}  // namespace zarvi::nearby::mdns
