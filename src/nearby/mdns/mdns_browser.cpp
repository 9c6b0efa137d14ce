#include "nearby/mdns/mdns_browser.h"

#include <algorithm>

namespace zarvi::nearby::mdns {

namespace {

// Keeps each query within one datagram however many services are still incomplete.
constexpr std::size_t kMaxQuestionsPerQuery = 32;
constexpr std::size_t kMaxKnownAnswers = 16;

void publish(const std::vector<std::shared_ptr<BrowseEvents>>& streams, const BrowseEvent& event) {
  for (const auto& stream : streams) stream->push(event);
}

template <class Duration>
Duration doubled(Duration interval) {
  return std::min<Duration>(interval * 2, kLongestQueryInterval);
}

bool names_loopback(const DnsRecord& record) {
  if (record.type != record_type::kA && record.type != record_type::kAaaa) return false;
  const auto* address = std::get_if<AddressData>(&record.data);
  return address != nullptr && address->address.is_loopback();
}

}  // namespace

std::shared_ptr<BrowseEvents> MdnsBrowser::browse(const DnsName& type, MdnsClock::time_point now) {
  auto stream = std::make_shared<BrowseEvents>();
  auto [it, added] = browses_.try_emplace(type.key());
  Browse& browse = it->second;
  if (added) {
    browse.type = type;
    // Services learnt before the browse began: who sent them is no longer known, so they share
    // one sender's part. Those left out are forgotten, and answer our first query afresh.
    std::vector<DnsName> cached;
    for (const DnsRecord* ptr : cache_.find(type, record_type::kPtr)) cached.push_back(std::get<PtrData>(ptr->data).target);
    for (const DnsName& full : cached) {
      if (browse.instances.contains(full.key())) continue;
      if (!follow(browse, full, {}, now)) cache_.forget(type, record_type::kPtr, PtrData{full});
    }
    for (auto& [key, instance] : browse.instances) refresh(browse, instance);
  }
  browse.next_query = now;
  browse.query_interval = kFirstQueryInterval;
  browse.streams.push_back(stream);
  // A stream that joins late still hears of the services already complete.
  for (auto& [key, instance] : browse.instances) {
    if (instance.last_resolved) stream->push(*instance.last_resolved);
  }
  return stream;
}

void MdnsBrowser::stop(const DnsName& type) {
  auto it = browses_.find(type.key());
  if (it == browses_.end()) return;
  for (const auto& stream : it->second.streams) stream->end();
  browses_.erase(it);
}

void MdnsBrowser::stop_all() {
  for (auto& [key, browse] : browses_) {
    for (const auto& stream : browse.streams) stream->end();
  }
  browses_.clear();
}

bool MdnsBrowser::follow(Browse& browse, const DnsName& full, const std::string& source, MdnsClock::time_point now) {
  if (browse.instances.size() >= kMaxInstancesPerBrowse) return false;
  auto share = browse.followed_per_source.find(source);
  if (share != browse.followed_per_source.end() && share->second >= kMaxInstancesPerSource) return false;
  ++browse.followed_per_source[source];
  std::string key = full.key();
  browse.deadlines.emplace(now + kResolveDeadline, key);
  browse.instances.emplace(std::move(key),
                           Instance{.full = full, .learnt_from = source, .learnt_at = now, .next_query = now});
  return true;
}

void MdnsBrowser::unfollow(Browse& browse, Instances::iterator it) {
  Instance& instance = it->second;
  if (instance.last_resolved) {
    publish(browse.streams, RemovedService{.service_type = browse.type.text(), .full_name = instance.full.text()});
  } else {
    browse.deadlines.erase({instance.learnt_at + kResolveDeadline, it->first});
  }
  set_target(browse, instance, {});
  auto share = browse.followed_per_source.find(instance.learnt_from);
  if (share != browse.followed_per_source.end() && --share->second == 0) browse.followed_per_source.erase(share);
  browse.instances.erase(it);
}

void MdnsBrowser::drop_absent(Browse& browse) {
  std::set<std::string> present;
  for (const DnsRecord* ptr : cache_.find(browse.type, record_type::kPtr)) {
    present.insert(std::get<PtrData>(ptr->data).target.key());
  }
  for (auto it = browse.instances.begin(); it != browse.instances.end();) {
    auto next = std::next(it);
    if (!present.contains(it->first)) unfollow(browse, it);
    it = next;
  }
}

void MdnsBrowser::drop_past_deadline(Browse& browse, MdnsClock::time_point now) {
  while (!browse.deadlines.empty() && browse.deadlines.begin()->first <= now) {
    auto it = browse.instances.find(browse.deadlines.begin()->second);
    if (it == browse.instances.end()) {
      browse.deadlines.erase(browse.deadlines.begin());
      continue;
    }
    // Forgotten too, or the cached record would have it followed again by the next response.
    cache_.forget(browse.type, record_type::kPtr, PtrData{it->second.full});
    unfollow(browse, it);
  }
}

void MdnsBrowser::set_target(Browse& browse, Instance& instance, std::string target) {
  if (instance.target == target) return;
  if (!instance.target.empty()) {
    auto [first, last] = browse.by_target.equal_range(instance.target);
    const std::string key = instance.full.key();
    for (auto it = first; it != last; ++it) {
      if (it->second == key) {
        browse.by_target.erase(it);
        break;
      }
    }
  }
  instance.target = std::move(target);
  if (!instance.target.empty()) browse.by_target.emplace(instance.target, instance.full.key());
}

void MdnsBrowser::on_response(const DnsMessage& message, const ResponseOrigin& origin, MdnsClock::time_point now) {
  std::vector<DnsRecord> records;
  records.reserve(message.answers.size() + message.additionals.size());
  for (const auto* section : {&message.answers, &message.additionals}) {
    for (const DnsRecord& record : *section) {
      if (names_loopback(record) && !origin.this_machine) continue;
      records.push_back(record);
    }
  }
  cache_.apply(records, now);

  std::set<std::string> names;
  for (const DnsRecord& record : records) names.insert(record.name.key());
  const std::string source = origin.source.text();
  for (auto& [type_key, browse] : browses_) {
    bool ptrs_left = false;
    std::set<std::string> touched;
    for (const DnsRecord& record : records) {
      if (record.type != record_type::kPtr || record.rclass != kClassIn || record.name != browse.type) continue;
      // Only a goodbye or a cache-flush takes a PTR record out of the cache.
      if (record.ttl == 0 || record.cache_flush) ptrs_left = true;
      if (record.ttl == 0) continue;
      const DnsName& full = std::get<PtrData>(record.data).target;
      if (browse.instances.contains(full.key())) continue;
      // Not followed, not kept: a record we do not act on would only be listed as a known answer.
      if (follow(browse, full, source, now)) {
        touched.insert(full.key());
      } else {
        cache_.forget(browse.type, record_type::kPtr, record.data);
      }
    }
    if (ptrs_left) drop_absent(browse);

    for (const std::string& name : names) {
      if (browse.instances.contains(name)) touched.insert(name);
      auto [first, last] = browse.by_target.equal_range(name);
      for (auto it = first; it != last; ++it) touched.insert(it->second);
    }
    for (const DnsRecord& record : records) {
      if (record.type != record_type::kSrv || record.rclass != kClassIn) continue;
      if (auto it = browse.instances.find(record.name.key()); it != browse.instances.end()) {
        it->second.srv_source = origin.source;
      }
    }
    for (const std::string& key : touched) {
      auto it = browse.instances.find(key);
      if (it == browse.instances.end()) continue;  // followed and gone with a goodbye in this response
      it->second.unanswered_queries = 0;
      refresh(browse, it->second);
    }
  }
}

std::optional<ResolvedService> MdnsBrowser::resolve(const Instance& instance) {
  ++resolutions_;
  auto srvs = cache_.find(instance.full, record_type::kSrv);
  auto txts = cache_.find(instance.full, record_type::kTxt);
  if (srvs.empty() || txts.empty()) return std::nullopt;
  // The latest learnt: a changed record arrives with cache-flush while the old one lingers a second.
  const auto& srv = std::get<SrvData>(srvs.back()->data);
  ResolvedService service{.full_name = instance.full.text(), .port = srv.port, .addresses = {},
                          .txt = txt_entries(std::get<TxtData>(txts.back()->data)), .source = instance.srv_source};
  for (std::uint16_t type : {record_type::kA, record_type::kAaaa}) {
    for (const DnsRecord* record : cache_.find(srv.target, type)) {
      service.addresses.push_back(std::get<AddressData>(record->data).address);
    }
  }
  if (service.addresses.empty()) return std::nullopt;
  return service;
}

void MdnsBrowser::refresh(Browse& browse, Instance& instance) {
  auto srvs = cache_.find(instance.full, record_type::kSrv);
  set_target(browse, instance, srvs.empty() ? std::string() : std::get<SrvData>(srvs.back()->data).target.key());
  std::optional<ResolvedService> resolved = resolve(instance);
  instance.complete = resolved.has_value();
  if (!resolved) return;
  instance.query_interval = kFirstQueryInterval;
  if (!instance.last_resolved) browse.deadlines.erase({instance.learnt_at + kResolveDeadline, instance.full.key()});
  if (resolved != instance.last_resolved) {
    publish(browse.streams, *resolved);
    instance.last_resolved = std::move(resolved);
  }
}

void MdnsBrowser::update(MdnsClock::time_point now) {
  const std::size_t cached = cache_.size();
  cache_.expire(now);
  const bool expired = cache_.size() != cached;
  for (auto& [type_key, browse] : browses_) {
    drop_past_deadline(browse, now);
    if (!expired) continue;
    drop_absent(browse);
    for (auto& [key, instance] : browse.instances) refresh(browse, instance);
  }
}

void MdnsBrowser::missing_questions(Instance& instance, std::vector<DnsQuestion>& questions) const {
  auto srvs = cache_.find(instance.full, record_type::kSrv);
  if (srvs.empty()) questions.push_back({.name = instance.full, .type = record_type::kSrv});
  if (cache_.find(instance.full, record_type::kTxt).empty()) {
    questions.push_back({.name = instance.full, .type = record_type::kTxt});
  }
  if (!srvs.empty()) {
    const DnsName& target = std::get<SrvData>(srvs.back()->data).target;
    if (cache_.find(target, record_type::kA).empty() && cache_.find(target, record_type::kAaaa).empty()) {
      questions.push_back({.name = target, .type = record_type::kA});
      questions.push_back({.name = target, .type = record_type::kAaaa});
    }
  }
}

std::vector<std::pair<DnsName, std::uint16_t>> MdnsBrowser::wanted_records(const Instance& instance) const {
  std::vector<std::pair<DnsName, std::uint16_t>> wanted{{instance.full, record_type::kSrv},
                                                        {instance.full, record_type::kTxt}};
  auto srvs = cache_.find(instance.full, record_type::kSrv);
  if (!srvs.empty()) {
    const DnsName& target = std::get<SrvData>(srvs.back()->data).target;
    wanted.emplace_back(target, record_type::kA);
    wanted.emplace_back(target, record_type::kAaaa);
  }
  return wanted;
}

std::vector<DnsMessage> MdnsBrowser::due_queries(MdnsClock::time_point now) {
  std::vector<DnsMessage> queries;
  std::vector<DnsQuestion> questions;
  for (auto& [type_key, browse] : browses_) {
    if (browse.next_query <= now) {
      std::vector<DnsRecord> known = cache_.known_answers(browse.type, record_type::kPtr, now);
      if (known.size() > kMaxKnownAnswers) known.resize(kMaxKnownAnswers);
      queries.push_back({.questions = {{.name = browse.type, .type = record_type::kPtr}}, .answers = std::move(known)});
      browse.next_query = now + browse.query_interval;
      browse.query_interval = doubled(browse.query_interval);
    }
    for (auto& [key, instance] : browse.instances) {
      if (instance.complete) {
        for (const auto& [name, type] : wanted_records(instance)) {
          if (cache_.take_refresh_due(name, type, now)) questions.push_back({.name = name, .type = type});
        }
        continue;
      }
      if (instance.next_query > now || instance.unanswered_queries >= kMaxUnansweredQueries) continue;
      const std::size_t asked = questions.size();
      missing_questions(instance, questions);
      if (questions.size() != asked) ++instance.unanswered_queries;
      instance.next_query = now + instance.query_interval;
      instance.query_interval = doubled(instance.query_interval);
    }
  }
  for (std::size_t i = 0; i < questions.size(); i += kMaxQuestionsPerQuery) {
    std::size_t end = std::min(questions.size(), i + kMaxQuestionsPerQuery);
    queries.push_back({.questions = std::vector<DnsQuestion>(questions.begin() + static_cast<std::ptrdiff_t>(i),
                                                             questions.begin() + static_cast<std::ptrdiff_t>(end))});
  }
  return queries;
}

std::optional<MdnsClock::time_point> MdnsBrowser::next_wakeup() const {
  std::optional<MdnsClock::time_point> next = cache_.next_expiry();
  auto consider = [&](MdnsClock::time_point t) {
    if (!next || t < *next) next = t;
  };
  for (const auto& [type_key, browse] : browses_) {
    consider(browse.next_query);
    if (!browse.deadlines.empty()) consider(browse.deadlines.begin()->first);
    for (const auto& [key, instance] : browse.instances) {
      if (!instance.complete) {
        if (instance.unanswered_queries < kMaxUnansweredQueries) consider(instance.next_query);
        continue;
      }
      for (const auto& [name, type] : wanted_records(instance)) {
        if (auto refresh = cache_.next_refresh(name, type)) consider(*refresh);
      }
    }
  }
  return next;
}

}  // namespace zarvi::nearby::mdns
