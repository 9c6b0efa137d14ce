// The records learnt from other responders, with their lifetimes (RFC 6762 section 10): goodbyes
// (TTL 0) remove a record at once, a cache-flush record retires the other data of its name and type
// learnt more than a second earlier, and the cache holds a bounded number of records with bounded
// lifetimes whatever the network sends: at most kMaxCachedRecords in all, and at most
// kMaxAddressesPerName address records of one name and type. A response costs work in proportion to
// its records (each a few lookups in ordered indexes), however full the cache; ageing costs work in
// proportion to what has come due.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nearby/mdns/dns_message.h"
#include "nearby/mdns/mdns_packet.h"

namespace zarvi::nearby::mdns {

inline constexpr std::size_t kMaxCachedRecords = 4096;
// The longest lifetime a record is kept for, whatever TTL it came with: RFC 6762 section 10's 75
// minutes, the longest it recommends.
inline constexpr std::uint32_t kMaxCachedTtl = 4500;
// A (or AAAA) records kept of one host name: a device has a handful of addresses, and every one
// kept is copied into each service on that host. A new one past the limit replaces the one heard
// from longest ago.
inline constexpr std::size_t kMaxAddressesPerName = 16;

class RecordCache {
 public:
  using SetKey = std::pair<std::string, std::uint16_t>;  // name key, type

  // What changed since the last take_changes().
  struct Changes {
    // The name and type of every record set that gained or lost a record.
    std::set<SetKey> sets;
    // The PTR records that left the cache, whatever the reason (a followed service goes with its
    // PTR record).
    std::vector<DnsRecord> removed_ptrs;
  };

  // The records of one response, received at `now`. Only class IN records are kept, with their TTL
  // cut to kMaxCachedTtl.
  void apply(const std::vector<DnsRecord>& records, MdnsClock::time_point now);
  // Drops what has outlived its TTL.
  void expire(MdnsClock::time_point now);
  // Forgets the record of that name, type and data at once, as a goodbye would; nothing when it is
  // not cached.
  void forget(const DnsName& name, std::uint16_t type, const RecordData& data);
  [[nodiscard]] Changes take_changes();

  // The records of that name and type, oldest learnt first.
  [[nodiscard]] std::vector<const DnsRecord*> find(const DnsName& name, std::uint16_t type) const;
  // The one of them learnt last; nothing when there is none.
  [[nodiscard]] const DnsRecord* latest(const DnsName& name, std::uint16_t type) const;
  [[nodiscard]] bool contains(const DnsName& name, std::uint16_t type) const;
  [[nodiscard]] bool contains(const DnsName& name, std::uint16_t type, const RecordData& data) const;
  // The records of that name and type with more than half their lifetime left, with the TTL that
  // remains: the known answers a query lists.
  [[nodiscard]] std::vector<DnsRecord> known_answers(const DnsName& name, std::uint16_t type,
                                                     MdnsClock::time_point now) const;
  [[nodiscard]] std::optional<MdnsClock::time_point> next_expiry() const;

  // RFC 6762 section 5.2: a record still wanted is asked for again at 80, 85, 90 and 95 % of its
  // lifetime. The name and type of each set one of whose records has reached its next such point
  // by `now`, once each; those points are then passed.
  [[nodiscard]] std::vector<std::pair<DnsName, std::uint16_t>> take_refresh_due(MdnsClock::time_point now);
  // The earliest such point still ahead.
  [[nodiscard]] std::optional<MdnsClock::time_point> next_refresh() const;
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  // The work done so far, for tests that check it grows with what arrives rather than with what is
  // cached: one step per record looked up or entry visited.
  [[nodiscard]] std::uint64_t steps() const noexcept { return steps_; }

 private:
  // Entries are numbered in the order learnt.
  using EntryId = std::uint64_t;
  using TimedId = std::pair<MdnsClock::time_point, EntryId>;

  struct Entry {
    DnsRecord record;
    MdnsClock::time_point received;
    MdnsClock::time_point expires;
    int refreshes_asked = 0;
    // Its place in by_refresh_ while a refresh point is ahead.
    std::optional<MdnsClock::time_point> refresh_at{};
    SetKey set;
    std::string data_key;

    [[nodiscard]] std::optional<MdnsClock::time_point> refresh_point() const;
  };
  // One name and type's records.
  struct RecordSet {
    std::map<std::string, EntryId> by_data;
    std::set<EntryId> learnt;
    // By the time each was last received: the one heard from longest ago goes first when the set
    // is full.
    std::set<TimedId> by_received;
    // The entries a cache-flush record may still retire, by the time they were last received: a
    // flush visits only those learnt over a second ago, and each of them once.
    std::set<TimedId> unflushed;
  };

  [[nodiscard]] static SetKey key_of(const DnsName& name, std::uint16_t type) { return {name.key(), type}; }
  [[nodiscard]] const RecordSet* set(const DnsName& name, std::uint16_t type) const;
  void insert(DnsRecord record, SetKey key, std::string data_key, MdnsClock::time_point now);
  void refresh(EntryId id, std::uint32_t ttl, MdnsClock::time_point now);
  void retire_older_than_a_second(const SetKey& key, MdnsClock::time_point now);
  void set_expiry(EntryId id, Entry& entry, MdnsClock::time_point expires);
  void schedule_refresh(EntryId id, Entry& entry);
  void remove(EntryId id);
  void evict_soonest_expiring();
  // Makes room in a full address set for one more.
  void evict_least_recently_received(const SetKey& key);

  std::map<EntryId, Entry> entries_;
  std::map<SetKey, RecordSet> sets_;
  std::set<TimedId> by_expiry_;
  std::set<TimedId> by_refresh_;
  Changes changes_;
  EntryId next_id_ = 0;
  std::uint64_t steps_ = 0;
};

}  // namespace zarvi::nearby::mdns
