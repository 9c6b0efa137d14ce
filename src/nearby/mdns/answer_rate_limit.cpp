/*
 * Filters a batch of answers against a map of recent send times, first dropping the entries that
 * have expired.
 */
#include "nearby/mdns/answer_rate_limit.h"

#include "nearby/mdns/record_data_key.h"

namespace zarvi::nearby::mdns {

void AnswerRateLimit::keep_allowed(unsigned interface_index, base::IpAddress::Family family,
                                   std::vector<DnsRecord>& records, MdnsClock::time_point now) {
  std::erase_if(last_multicast_, [&](const auto& sent) { return sent.second + kAnswerRepeatInterval <= now; });
  std::erase_if(records, [&](const DnsRecord& record) {
    Key key{interface_index, family, record.name.key(), record.type, record_data_key(record.data)};
    // Insertion fails for a key already present, so a held-back record keeps its earlier time, and
    // a duplicate within one batch goes too.
    return !last_multicast_.try_emplace(std::move(key), now).second;
  });
}

}  // namespace zarvi::nearby::mdns
