// The records learnt from other responders, with their lifetimes (RFC 6762 section 10): goodbyes
// (TTL 0) remove a record at once, a cache-flush record retires the other data of its name and type
// learnt more than a second earlier, and the cache holds a bounded number of records whatever the
// network sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nearby/mdns/dns_message.h"
#include "nearby/mdns/mdns_packet.h"

namespace zarvi::nearby::mdns {

inline constexpr std::size_t kMaxCachedRecords = 4096;

class RecordCache {
 public:
  // The records of one response, received at `now`. Only class IN records are kept.
  void apply(const std::vector<DnsRecord>& records, MdnsClock::time_point now);
  // Drops what has outlived its TTL.
  void expire(MdnsClock::time_point now);
  // Forgets the record of that name, type and data at once, as a goodbye would; nothing when it is
  // not cached.
  void forget(const DnsName& name, std::uint16_t type, const RecordData& data);

  // The records of that name and type, oldest learnt first.
  [[nodiscard]] std::vector<const DnsRecord*> find(const DnsName& name, std::uint16_t type) const;
  // The records of that name and type with more than half their lifetime left, with the TTL that
  // remains: the known answers a query lists.
  [[nodiscard]] std::vector<DnsRecord> known_answers(const DnsName& name, std::uint16_t type,
                                                     MdnsClock::time_point now) const;
  [[nodiscard]] std::optional<MdnsClock::time_point> next_expiry() const;

  // RFC 6762 section 5.2: a record still wanted is asked for again at 80, 85, 90 and 95 % of its
  // lifetime. True when one of that name and type has reached its next such point; the point is
  // then passed.
  [[nodiscard]] bool take_refresh_due(const DnsName& name, std::uint16_t type, MdnsClock::time_point now);
  // The earliest such point of that name and type still ahead.
  [[nodiscard]] std::optional<MdnsClock::time_point> next_refresh(const DnsName& name, std::uint16_t type) const;
  [[nodiscard]] std::size_t size() const noexcept { return size_; }

 private:
  struct Entry {
    DnsRecord record;
    MdnsClock::time_point received;
    MdnsClock::time_point expires;
    int refreshes_asked = 0;

    [[nodiscard]] std::optional<MdnsClock::time_point> refresh_point() const;
  };
  using SetKey = std::pair<std::string, std::uint16_t>;  // name key, type

  [[nodiscard]] static SetKey key_of(const DnsName& name, std::uint16_t type) { return {name.key(), type}; }
  [[nodiscard]] const std::vector<Entry>* set(const DnsName& name, std::uint16_t type) const;
  void evict_soonest_expiring();

  // Each name and type's records in the order learnt: lookups stay cheap however full the cache.
  std::map<SetKey, std::vector<Entry>> sets_;
  std::size_t size_ = 0;
};

}  // namespace zarvi::nearby::mdns
