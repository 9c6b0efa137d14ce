#include "nearby/mdns/record_cache.h"

#include <algorithm>
#include <chrono>

namespace zarvi::nearby::mdns {

namespace {

using std::chrono::seconds;

}  // namespace

const std::vector<RecordCache::Entry>* RecordCache::set(const DnsName& name, std::uint16_t type) const {
  auto it = sets_.find(key_of(name, type));
  return it == sets_.end() ? nullptr : &it->second;
}

void RecordCache::evict_soonest_expiring() {
  std::vector<Entry>* soonest_set = nullptr;
  std::size_t soonest_index = 0;
  for (auto& [key, entries] : sets_) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (soonest_set == nullptr || entries[i].expires < (*soonest_set)[soonest_index].expires) {
        soonest_set = &entries;
        soonest_index = i;
      }
    }
  }
  if (soonest_set == nullptr) return;
  soonest_set->erase(soonest_set->begin() + static_cast<std::ptrdiff_t>(soonest_index));
  --size_;
}

void RecordCache::apply(const std::vector<DnsRecord>& records, MdnsClock::time_point now) {
  // A cache-flush record retires the data of its set that this response does not repeat and that
  // was learnt more than a second ago (RFC 6762 section 10.2).
  for (const DnsRecord& record : records) {
    if (record.rclass != kClassIn || !record.cache_flush || record.ttl == 0) continue;
    auto it = sets_.find(key_of(record.name, record.type));
    if (it == sets_.end()) continue;
    for (Entry& entry : it->second) {
      if (entry.received + seconds(1) >= now) continue;
      bool repeated = std::any_of(records.begin(), records.end(), [&](const DnsRecord& r) {
        return r.type == entry.record.type && r.data == entry.record.data && r.name == entry.record.name;
      });
      if (!repeated) entry.expires = std::min(entry.expires, now + seconds(1));
    }
  }
  for (const DnsRecord& record : records) {
    if (record.rclass != kClassIn) continue;
    SetKey key = key_of(record.name, record.type);
    auto it = sets_.find(key);
    Entry* known = nullptr;
    if (it != sets_.end()) {
      auto found = std::find_if(it->second.begin(), it->second.end(),
                                [&](const Entry& entry) { return entry.record.data == record.data; });
      if (found != it->second.end()) known = &*found;
    }
    if (record.ttl == 0) {
      if (known != nullptr) {
        it->second.erase(it->second.begin() + (known - it->second.data()));
        --size_;
        if (it->second.empty()) sets_.erase(it);
      }
      continue;
    }
    MdnsClock::time_point expires = now + seconds(record.ttl);
    if (known != nullptr) {
      known->record.ttl = record.ttl;
      known->received = now;
      known->expires = expires;
      known->refreshes_asked = 0;
      continue;
    }
    if (size_ >= kMaxCachedRecords) evict_soonest_expiring();
    sets_[key].push_back({.record = record, .received = now, .expires = expires});
    ++size_;
  }
}

void RecordCache::expire(MdnsClock::time_point now) {
  for (auto it = sets_.begin(); it != sets_.end();) {
    size_ -= std::erase_if(it->second, [&](const Entry& entry) { return entry.expires <= now; });
    it = it->second.empty() ? sets_.erase(it) : std::next(it);
  }
}

void RecordCache::forget(const DnsName& name, std::uint16_t type, const RecordData& data) {
  auto it = sets_.find(key_of(name, type));
  if (it == sets_.end()) return;
  size_ -= std::erase_if(it->second, [&](const Entry& entry) { return entry.record.data == data; });
  if (it->second.empty()) sets_.erase(it);
}

std::vector<const DnsRecord*> RecordCache::find(const DnsName& name, std::uint16_t type) const {
  std::vector<const DnsRecord*> found;
  if (const auto* entries = set(name, type)) {
    for (const Entry& entry : *entries) found.push_back(&entry.record);
  }
  return found;
}

std::vector<DnsRecord> RecordCache::known_answers(const DnsName& name, std::uint16_t type,
                                                  MdnsClock::time_point now) const {
  std::vector<DnsRecord> known;
  const auto* entries = set(name, type);
  if (entries == nullptr) return known;
  for (const Entry& entry : *entries) {
    auto left = std::chrono::duration_cast<seconds>(entry.expires - now).count();
    if (left * 2 <= static_cast<long long>(entry.record.ttl)) continue;
    DnsRecord record = entry.record;
    record.ttl = static_cast<std::uint32_t>(left);
    record.cache_flush = false;
    known.push_back(std::move(record));
  }
  return known;
}

std::optional<MdnsClock::time_point> RecordCache::next_expiry() const {
  std::optional<MdnsClock::time_point> next;
  for (const auto& [key, entries] : sets_) {
    for (const Entry& entry : entries) {
      if (!next || entry.expires < *next) next = entry.expires;
    }
  }
  return next;
}

std::optional<MdnsClock::time_point> RecordCache::Entry::refresh_point() const {
  if (refreshes_asked >= 4) return std::nullopt;
  // In milliseconds: a TTL near 2^32 s times 95 would overflow nanoseconds.
  std::chrono::milliseconds lifetime(std::int64_t{record.ttl} * 1000);
  return received + lifetime * (80 + 5 * refreshes_asked) / 100;
}

bool RecordCache::take_refresh_due(const DnsName& name, std::uint16_t type, MdnsClock::time_point now) {
  auto it = sets_.find(key_of(name, type));
  if (it == sets_.end()) return false;
  bool due = false;
  for (Entry& entry : it->second) {
    auto point = entry.refresh_point();
    if (point && *point <= now) {
      ++entry.refreshes_asked;
      due = true;
    }
  }
  return due;
}

std::optional<MdnsClock::time_point> RecordCache::next_refresh(const DnsName& name, std::uint16_t type) const {
  std::optional<MdnsClock::time_point> next;
  if (const auto* entries = set(name, type)) {
    for (const Entry& entry : *entries) {
      auto point = entry.refresh_point();
      if (point && (!next || *point < *next)) next = point;
    }
  }
  return next;
}

}  // namespace zarvi::nearby::mdns
