// RFC 6762 section 6: a record multicast in answer to a query is not multicast again on the same
// interface within a second, so a flood of queries cannot draw a flood of answers. Only answers to
// queries count; announcements and goodbyes neither count nor are held back.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/ip_address.h"
#include "nearby/mdns/dns_message.h"
#include "nearby/mdns/mdns_packet.h"

namespace zarvi::nearby::mdns {

inline constexpr std::chrono::seconds kAnswerRepeatInterval{1};

class AnswerRateLimit {
 public:
  // Leaves out of `records` those multicast in answer on that interface and family less than
  // kAnswerRepeatInterval before `now`, and counts the others as multicast at `now`.
  void keep_allowed(unsigned interface_index, base::IpAddress::Family family, std::vector<DnsRecord>& records,
                    MdnsClock::time_point now);

 private:
  // Interface, family, name key, type, data key. An IPv4 and an IPv6 answer reach different
  // listeners, so the families are kept apart.
  using Key = std::tuple<unsigned, base::IpAddress::Family, std::string, std::uint16_t, std::string>;

  // Only our own records are answered, so this stays as small as the registered services; what
  // is over a second old is dropped on the next answer.
  std::map<Key, MdnsClock::time_point> last_multicast_;
};

}  // namespace zarvi::nearby::mdns
