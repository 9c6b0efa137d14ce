#include "nearby/mdns/record_cache.h"

#include <algorithm>
#include <chrono>

namespace zarvi::nearby::mdns {

namespace {

using std::chrono::seconds;

bool same_set(const DnsRecord& a, const DnsRecord& b) { return a.type == b.type && a.name == b.name; }
bool same_record(const DnsRecord& a, const DnsRecord& b) { return same_set(a, b) && a.data == b.data; }

}  // namespace

void RecordCache::apply(const std::vector<DnsRecord>& records, MdnsClock::time_point now) {
  // Each flushed name and type once, so a response full of records of one set costs no more than
  // one pass over the cache per record.
  std::vector<const DnsRecord*> flushed;
  for (const DnsRecord& record : records) {
    if (record.rclass != kClassIn || !record.cache_flush || record.ttl == 0) continue;
    if (std::none_of(flushed.begin(), flushed.end(), [&](const DnsRecord* r) { return same_set(*r, record); })) {
      flushed.push_back(&record);
    }
  }
  for (Entry& entry : records_) {
    if (entry.received + seconds(1) >= now) continue;
    if (std::none_of(flushed.begin(), flushed.end(), [&](const DnsRecord* r) { return same_set(*r, entry.record); })) {
      continue;
    }
    if (std::none_of(records.begin(), records.end(), [&](const DnsRecord& r) { return same_record(r, entry.record); })) {
      entry.expires = std::min(entry.expires, now + seconds(1));
    }
  }
  for (const DnsRecord& record : records) {
    if (record.rclass != kClassIn) continue;
    auto known = std::find_if(records_.begin(), records_.end(),
                              [&](const Entry& entry) { return same_record(entry.record, record); });
    if (record.ttl == 0) {
      if (known != records_.end()) records_.erase(known);
      continue;
    }
    MdnsClock::time_point expires = now + seconds(record.ttl);
    if (known != records_.end()) {
      known->record.ttl = record.ttl;
      known->received = now;
      known->expires = expires;
      known->refreshes_asked = 0;
      continue;
    }
    if (records_.size() >= kMaxCachedRecords) {
      records_.erase(std::min_element(records_.begin(), records_.end(),
                                      [](const Entry& a, const Entry& b) { return a.expires < b.expires; }));
    }
    records_.push_back({.record = record, .received = now, .expires = expires});
  }
}

void RecordCache::expire(MdnsClock::time_point now) {
  std::erase_if(records_, [&](const Entry& entry) { return entry.expires <= now; });
}

std::vector<const DnsRecord*> RecordCache::find(const DnsName& name, std::uint16_t type) const {
  std::vector<const DnsRecord*> found;
  for (const Entry& entry : records_) {
    if (entry.record.type == type && entry.record.name == name) found.push_back(&entry.record);
  }
  return found;
}

std::vector<DnsRecord> RecordCache::known_answers(const DnsName& name, std::uint16_t type,
                                                  MdnsClock::time_point now) const {
  std::vector<DnsRecord> known;
  for (const Entry& entry : records_) {
    if (entry.record.type != type || !(entry.record.name == name)) continue;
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
  if (records_.empty()) return std::nullopt;
  return std::min_element(records_.begin(), records_.end(),
                          [](const Entry& a, const Entry& b) { return a.expires < b.expires; })
      ->expires;
}

std::optional<MdnsClock::time_point> RecordCache::Entry::refresh_point() const {
  if (refreshes_asked >= 4) return std::nullopt;
  auto lifetime = std::chrono::duration_cast<MdnsClock::duration>(seconds(record.ttl));
  return received + lifetime * (80 + 5 * refreshes_asked) / 100;
}

bool RecordCache::take_refresh_due(const DnsName& name, std::uint16_t type, MdnsClock::time_point now) {
  bool due = false;
  for (Entry& entry : records_) {
    if (entry.record.type != type || !(entry.record.name == name)) continue;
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
  for (const Entry& entry : records_) {
    if (entry.record.type != type || !(entry.record.name == name)) continue;
    auto point = entry.refresh_point();
    if (point && (!next || *point < *next)) next = point;
  }
  return next;
}

}  // namespace zarvi::nearby::mdns
