// The protocol engine of the responder: registered services and their announcements and goodbyes,
// answers to questions, and the browser. It sees packets and time only; the responder's thread
// feeds it what the sockets receive and sends what it returns.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "nearby/mdns/answer_rate_limit.h"
#include "nearby/mdns/browse_events.h"
#include "nearby/mdns/mdns_browser.h"
#include "nearby/mdns/mdns_interfaces.h"
#include "nearby/mdns/mdns_packet.h"
#include "nearby/mdns/service_description.h"
#include "nearby/mdns/service_records.h"

namespace zarvi::nearby::mdns {

// Announcements after registering: RFC 6762 section 8.3 asks for at least two, one second apart,
// the interval doubling.
inline constexpr int kAnnouncements = 3;

struct EngineFamilies {
  bool ipv4 = true;
  bool ipv6 = true;
};

class MdnsEngine {
 public:
  MdnsEngine(std::vector<MdnsInterface> interfaces, EngineFamilies families);

  // Interfaces found by a later scan; the services are announced again on ones that are new or
  // changed.
  void set_interfaces(std::vector<MdnsInterface> interfaces, MdnsClock::time_point now);
  [[nodiscard]] const std::vector<MdnsInterface>& interfaces() const noexcept { return interfaces_; }

  [[nodiscard]] Result<void> register_service(const ServiceDescription& service, MdnsClock::time_point now);
  // Queues goodbyes; an unknown name changes nothing.
  void unregister(const std::string& full_name);
  void unregister_all();

  [[nodiscard]] Result<std::shared_ptr<BrowseEvents>> browse(const std::string& service_type,
                                                             MdnsClock::time_point now);
  void stop_browse(const std::string& service_type);
  void stop_all_browses();

  void handle(const IncomingPacket& packet, MdnsClock::time_point now);
  // Runs what is due and hands over everything to send.
  [[nodiscard]] std::vector<OutgoingPacket> take_due(MdnsClock::time_point now);
  [[nodiscard]] std::optional<MdnsClock::time_point> next_wakeup() const;
  // The record cache's work so far (RecordCache::steps), for tests.
  [[nodiscard]] std::uint64_t cache_steps() const noexcept { return browser_.cache_steps(); }

  // For tests: the browser's own counts.
  [[nodiscard]] const MdnsBrowser& browser() const noexcept { return browser_; }

 private:
  struct Service {
    RegisteredService registered;
    int announcements_left = kAnnouncements;
    MdnsClock::time_point next_announcement;
    std::chrono::seconds announcement_gap{1};
  };

  void send_everywhere(const DnsMessage& message);
  void send_on(const MdnsInterface& interface, base::IpAddress::Family family, const DnsMessage& message,
               std::optional<UnicastTarget> unicast = std::nullopt);
  void send_records_everywhere(const Service& service, Lifetime lifetime);
  void answer_query(const DnsMessage& query, const IncomingPacket& packet, const MdnsInterface& interface,
                    MdnsClock::time_point now);

  std::vector<MdnsInterface> interfaces_;
  EngineFamilies families_;
  std::map<std::string, Service> services_;  // by full name key
  MdnsBrowser browser_;
  AnswerRateLimit answer_limit_;
  std::vector<OutgoingPacket> queued_;
};

}  // namespace zarvi::nearby::mdns
