/*
 * Caches learnt records until their TTL runs out, with ordered indexes beside the entries so that
 * the next expiry, the next refresh and the oldest record of a set are each read from the front.
 * apply takes in a response, and insert, refresh and remove keep the indexes in step with the
 * entries. Index keys contain an entry's times, so a key must be erased before the time it was
 * built from changes. Added and removed records are noted in changes_ until take_changes collects
 * them.
 */
#include "nearby/mdns/record_cache.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "nearby/mdns/record_data_key.h"

namespace zarvi::nearby::mdns {

namespace {

using std::chrono::seconds;

bool is_address_type(std::uint16_t type) { return type == record_type::kA || type == record_type::kAaaa; }

}  // namespace

// Null means no record at all: remove erases a set along with its last record, so a set that is
// found is not empty. latest and contains rely on that.
const RecordCache::RecordSet* RecordCache::set(const DnsName& name, std::uint16_t type) const {
  auto it = sets_.find(key_of(name, type));
  return it == sets_.end() ? nullptr : &it->second;
}

// The caller must have checked that this data is not in the set yet; by_data would otherwise keep
// the old id while the other indexes gained the new one.
void RecordCache::insert(DnsRecord record, SetKey key, std::string data_key, MdnsClock::time_point now) {
  // Ids only grow, so the highest id in a set is the record learnt last.
  EntryId id = next_id_++;
  MdnsClock::time_point expires = now + seconds(record.ttl);
  RecordSet& records = sets_[key];
  records.by_data.emplace(data_key, id);
  records.learnt.insert(id);
  records.by_received.insert({now, id});
  records.unflushed.insert({now, id});
  by_expiry_.insert({expires, id});
  changes_.sets.insert(key);
  Entry& entry = entries_
                     .emplace(id, Entry{.record = std::move(record), .received = now, .expires = expires,
                                        .set = std::move(key), .data_key = std::move(data_key)})
                     .first->second;
  schedule_refresh(id, entry);
}

// Hearing known data again renews its times but keeps its id, so it does not become the latest
// record, and nothing is noted in changes_.
void RecordCache::refresh(EntryId id, std::uint32_t ttl, MdnsClock::time_point now) {
  Entry& entry = entries_.at(id);
  RecordSet& records = sets_.at(entry.set);
  // The old keys are found through entry.received, so both indexes are updated before that field
  // is. An entry that a cache-flush took out of unflushed re-enters it here.
  records.unflushed.erase({entry.received, id});
  records.unflushed.insert({now, id});
  records.by_received.erase({entry.received, id});
  records.by_received.insert({now, id});
  entry.record.ttl = ttl;
  entry.received = now;
  entry.refreshes_asked = 0;
  // Also lifts the one-second limit a cache-flush may have set, since the record has been
  // confirmed.
  set_expiry(id, entry, now + seconds(ttl));
  schedule_refresh(id, entry);
}

void RecordCache::schedule_refresh(EntryId id, Entry& entry) {
  // refresh_at mirrors the key held in by_refresh_; it is the only way to find the old one, so the
  // two must change together.
  if (entry.refresh_at) by_refresh_.erase({*entry.refresh_at, id});
  entry.refresh_at = entry.refresh_point();
  if (entry.refresh_at) by_refresh_.insert({*entry.refresh_at, id});
}

void RecordCache::set_expiry(EntryId id, Entry& entry, MdnsClock::time_point expires) {
  by_expiry_.erase({entry.expires, id});
  entry.expires = expires;
  by_expiry_.insert({expires, id});
}

// Takes the id by value because callers pass it straight from an index element that is erased
// here. An unknown id changes nothing.
void RecordCache::remove(EntryId id) {
  auto found = entries_.find(id);
  if (found == entries_.end()) return;
  Entry& entry = found->second;
  auto set_it = sets_.find(entry.set);
  RecordSet& records = set_it->second;
  records.by_data.erase(entry.data_key);
  records.learnt.erase(id);
  records.by_received.erase({entry.received, id});
  records.unflushed.erase({entry.received, id});
  // The reference to the set is dead after this; the lines below use only the entry, which is
  // erased last.
  if (records.learnt.empty()) sets_.erase(set_it);
  by_expiry_.erase({entry.expires, id});
  if (entry.refresh_at) by_refresh_.erase({*entry.refresh_at, id});
  changes_.sets.insert(entry.set);
  // The record is moved out rather than copied, as its entry is about to go. Removed PTR records
  // are handed on whole because the set key alone would not say which data went.
  if (entry.record.type == record_type::kPtr) changes_.removed_ptrs.push_back(std::move(entry.record));
  entries_.erase(found);
}

// Makes room for one more address, so it acts when the set is already at the limit and does
// nothing below it. Between equal times the lower id, learnt earlier, goes first.
void RecordCache::evict_least_recently_received(const SetKey& key) {
  auto it = sets_.find(key);
  if (it == sets_.end() || it->second.learnt.size() < kMaxAddressesPerName) return;
  ++steps_;
  remove(it->second.by_received.begin()->second);
}

void RecordCache::evict_soonest_expiring() {
  if (by_expiry_.empty()) return;
  ++steps_;
  remove(by_expiry_.begin()->second);
}

void RecordCache::retire_older_than_a_second(const SetKey& key, MdnsClock::time_point now) {
  auto it = sets_.find(key);
  if (it == sets_.end()) return;
  std::set<TimedId>& unflushed = it->second.unflushed;
  // Oldest first: the walk stops at the first entry received within the last second, and what it
  // passes leaves the index, so no entry is visited twice for one reception.
  while (!unflushed.empty() && unflushed.begin()->first + seconds(1) < now) {
    ++steps_;
    EntryId id = unflushed.begin()->second;
    unflushed.erase(unflushed.begin());
    Entry& entry = entries_.at(id);
    // Only ever shortens: an entry with less than a second left keeps its earlier end. Until then
    // it stays in the set and can still be found.
    if (entry.expires > now + seconds(1)) set_expiry(id, entry, now + seconds(1));
  }
}

void RecordCache::apply(const std::vector<DnsRecord>& records, MdnsClock::time_point now) {
  // Learnt first: what this response repeats is then received now, so the cache-flush below,
  // which retires the data of its set learnt more than a second ago (RFC 6762 section 10.2),
  // spares it.
  for (const DnsRecord& record : records) {
    if (record.rclass != kClassIn) continue;
    ++steps_;
    // The capped value is what gets stored, so expiry and refresh times are both worked out from
    // it.
    std::uint32_t ttl = std::min(record.ttl, kMaxCachedTtl);
    SetKey key = key_of(record.name, record.type);
    std::string data_key = record_data_key(record.data);
    std::optional<EntryId> known;
    if (auto it = sets_.find(key); it != sets_.end()) {
      if (auto found = it->second.by_data.find(data_key); found != it->second.by_data.end()) known = found->second;
    }
    // TTL 0 is a goodbye: the record goes at once, and a goodbye for unknown data has no effect.
    if (ttl == 0) {
      if (known) remove(*known);
      continue;
    }
    if (known) {
      refresh(*known, ttl, now);
      continue;
    }
    // The per-name limit comes first, because the room it makes may spare an unrelated record from
    // the total limit below.
    if (is_address_type(record.type)) evict_least_recently_received(key);
    if (entries_.size() >= kMaxCachedRecords) evict_soonest_expiring();
    DnsRecord kept = record;
    kept.ttl = ttl;
    insert(std::move(kept), std::move(key), std::move(data_key), now);
  }
  for (const DnsRecord& record : records) {
    // A goodbye does not vouch for current data, so it does not retire the rest of its set.
    // Several flush records of one set are harmless: the first walk leaves nothing old for the
    // next.
    if (record.rclass != kClassIn || !record.cache_flush || record.ttl == 0) continue;
    ++steps_;
    retire_older_than_a_second(key_of(record.name, record.type), now);
  }
}

void RecordCache::expire(MdnsClock::time_point now) {
  // An entry whose time is exactly now is already expired.
  while (!by_expiry_.empty() && by_expiry_.begin()->first <= now) {
    ++steps_;
    remove(by_expiry_.begin()->second);
  }
}

void RecordCache::forget(const DnsName& name, std::uint16_t type, const RecordData& data) {
  ++steps_;
  auto it = sets_.find(key_of(name, type));
  if (it == sets_.end()) return;
  if (auto found = it->second.by_data.find(record_data_key(data)); found != it->second.by_data.end()) {
    remove(found->second);
  }
}

RecordCache::Changes RecordCache::take_changes() { return std::exchange(changes_, {}); }

const DnsRecord* RecordCache::latest(const DnsName& name, std::uint16_t type) const {
  const RecordSet* records = set(name, type);
  // The highest id is the newest learnt. The pointer refers into the cache, so use it before the
  // next call that may remove records.
  return records == nullptr ? nullptr : &entries_.at(*records->learnt.rbegin()).record;
}

bool RecordCache::contains(const DnsName& name, std::uint16_t type) const { return set(name, type) != nullptr; }

bool RecordCache::contains(const DnsName& name, std::uint16_t type, const RecordData& data) const {
  const RecordSet* records = set(name, type);
  return records != nullptr && records->by_data.contains(record_data_key(data));
}

std::vector<const DnsRecord*> RecordCache::find(const DnsName& name, std::uint16_t type) const {
  std::vector<const DnsRecord*> found;
  if (const RecordSet* records = set(name, type)) {
    for (EntryId id : records->learnt) found.push_back(&entries_.at(id).record);
  }
  return found;
}

std::vector<DnsRecord> RecordCache::known_answers(const DnsName& name, std::uint16_t type,
                                                  MdnsClock::time_point now) const {
  std::vector<DnsRecord> known;
  const RecordSet* records = set(name, type);
  if (records == nullptr) return known;
  for (EntryId id : records->learnt) {
    const Entry& entry = entries_.at(id);
    auto left = std::chrono::duration_cast<seconds>(entry.expires - now).count();
    // Offers only records with more than half their TTL left, as the holder should hear the others
    // again. With TTL 120, 61 s left is offered with TTL 61; 60.9 s is cut to 60 and skipped.
    // Expired entries give zero or less and are skipped too, so the cast below sees positive
    // values only.
    if (left * 2 <= static_cast<long long>(entry.record.ttl)) continue;
    DnsRecord record = entry.record;
    record.ttl = static_cast<std::uint32_t>(left);
    record.cache_flush = false;
    known.push_back(std::move(record));
  }
  return known;
}

std::optional<MdnsClock::time_point> RecordCache::next_expiry() const {
  if (by_expiry_.empty()) return std::nullopt;
  return by_expiry_.begin()->first;
}

// Questions fall at 80, 85, 90 and 95 % of the lifetime. For TTL 120 that is 96, 102, 108 and 114
// s after reception; after the fourth the record is left to expire. Milliseconds keep short TTLs
// apart: TTL 1 gives 800 ms first.
std::optional<MdnsClock::time_point> RecordCache::Entry::refresh_point() const {
  if (refreshes_asked >= 4) return std::nullopt;
  std::chrono::milliseconds lifetime(std::int64_t{record.ttl} * 1000);
  return received + lifetime * (80 + 5 * refreshes_asked) / 100;
}

std::vector<std::pair<DnsName, std::uint16_t>> RecordCache::take_refresh_due(MdnsClock::time_point now) {
  std::vector<std::pair<DnsName, std::uint16_t>> due;
  std::set<SetKey> seen;
  while (!by_refresh_.empty() && by_refresh_.begin()->first <= now) {
    ++steps_;
    const EntryId id = by_refresh_.begin()->second;
    by_refresh_.erase(by_refresh_.begin());
    Entry& entry = entries_.at(id);
    entry.refresh_at.reset();
    // Points passed while nobody looked count as asked: one question covers them.
    for (auto point = entry.refresh_point(); point && *point <= now; point = entry.refresh_point()) {
      ++entry.refreshes_asked;
    }
    schedule_refresh(id, entry);
    // Records sharing a name and type are refreshed by the same question, so the set is listed
    // once however many of its entries are due.
    if (seen.insert(entry.set).second) due.emplace_back(entry.record.name, entry.record.type);
  }
  return due;
}

std::optional<MdnsClock::time_point> RecordCache::next_refresh() const {
  if (by_refresh_.empty()) return std::nullopt;
  return by_refresh_.begin()->first;
}

}  // namespace zarvi::nearby::mdns
