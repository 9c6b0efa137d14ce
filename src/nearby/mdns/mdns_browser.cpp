/*
 * Turns mDNS responses into browse events and works out which questions to send next. A response
 * goes into the cache, its new PTR targets are followed, and the services it touched are resolved
 * again from the cache, with an event when the result differs. Beside its map entry, a followed
 * service may stand in the deadlines, the questions, hosts_ and the per-sender counts; follow,
 * unfollow, refresh, set_target and schedule_questions keep these in step, so changes to an
 * instance have to go through them. update closes a turn, after that turn's responses.
 */
#include "nearby/mdns/mdns_browser.h"

#include <algorithm>

namespace zarvi::nearby::mdns {

namespace {

// Keeps each query within one datagram however many services are still incomplete.
constexpr std::size_t kMaxQuestionsPerQuery = 32;
// Known answers beyond this are left out of the query; the cost is that responders may repeat
// them.
constexpr std::size_t kMaxKnownAnswers = 16;

void publish(const std::vector<std::shared_ptr<BrowseEvents>>& streams, const BrowseEvent& event) {
  for (const auto& stream : streams) stream->push(event);
}

// From 1 s this gives 2, 4, 8, 16 and 32 s, then 60 s, because 64 is cut to the longest interval.
template <class Duration>
Duration doubled(Duration interval) {
  return std::min<Duration>(interval * 2, kLongestQueryInterval);
}

bool is_address_type(std::uint16_t type) { return type == record_type::kA || type == record_type::kAaaa; }

// Points into `record`, so the result lasts no longer than the record does. Null for other types,
// and for an address type whose data is not an address.
const base::IpAddress* address_of(const DnsRecord& record) {
  if (!is_address_type(record.type)) return nullptr;
  const auto* data = std::get_if<AddressData>(&record.data);
  return data == nullptr ? nullptr : &data->address;
}

}  // namespace

// The first browse of a type builds its instances from the cache; a later one joins the existing
// entry. Either way the query is due at once and the backoff starts over, so a new stream does not
// wait out an interval of up to 60 s.
std::shared_ptr<BrowseEvents> MdnsBrowser::browse(const DnsName& type, MdnsClock::time_point now) {
  auto stream = std::make_shared<BrowseEvents>();
  auto [it, added] = browses_.try_emplace(type.key());
  Browse& browse = it->second;
  if (added) {
    browse.type = type;
    browse.type_key = it->first;
    // Services learnt before the browse began: who sent them is no longer known, so they share
    // one sender's part. Those left out are forgotten, and answer our first query afresh.
    std::vector<DnsName> cached;
    // The targets are copied because the loop below may forget records while it runs, and find
    // hands out pointers to them.
    for (const DnsRecord* ptr : cache_.find(type, record_type::kPtr)) cached.push_back(std::get<PtrData>(ptr->data).target);
    for (const DnsName& full : cached) {
      if (browse.instances.contains(full.key())) continue;
      // The empty source is counted like a sender: of 40 cached services, 32 are followed and 8
      // forgotten.
      if (!follow(browse, full, {}, now)) cache_.forget(type, record_type::kPtr, PtrData{full});
    }
    // No stream is attached yet, so what resolves here is published to nobody; the new stream gets
    // it once, from last_resolved below.
    for (auto& [key, instance] : browse.instances) refresh(browse, key, instance);
  }
  browse.next_query = now;
  browse.query_interval = kFirstQueryInterval;
  browse.streams.push_back(stream);
  // A stream that joins late still hears of the services already complete.
  for (auto& [key, instance] : browse.instances) {
    // last_resolved rather than complete: a service that has since lost a record was never
    // reported as removed, so it still counts as present.
    if (instance.last_resolved) stream->push(*instance.last_resolved);
  }
  return stream;
}

// Instances are let go one by one before the browse is erased, because hosts_ holds pointers to
// them. Their PTR records stay cached, and a later browse of the type starts from those.
void MdnsBrowser::stop(const DnsName& type) {
  auto it = browses_.find(type.key());
  if (it == browses_.end()) return;
  for (const auto& stream : it->second.streams) stream->end();
  Browse& browse = it->second;
  while (!browse.instances.empty()) unfollow(browse, browse.instances.begin());
  browses_.erase(it);
}

void MdnsBrowser::stop_all() {
  while (!browses_.empty()) {
    // A copy, since stop erases the entry that owns the type.
    const DnsName type = browses_.begin()->second.type;
    stop(type);
  }
}

// Both limits are checked before anything is changed, so a refusal leaves no trace. The caller
// must make sure `full` is not followed yet: emplace would keep the old instance while the
// sender's count still rose.
bool MdnsBrowser::follow(Browse& browse, const DnsName& full, const std::string& source, MdnsClock::time_point now) {
  if (browse.instances.size() >= kMaxInstancesPerBrowse) return false;
  auto share = browse.followed_per_source.find(source);
  if (share != browse.followed_per_source.end() && share->second >= kMaxInstancesPerSource) return false;
  ++browse.followed_per_source[source];
  std::string key = full.key();
  // unfollow and refresh rebuild this key from learnt_at to erase it, so learnt_at must not change
  // afterwards.
  browse.deadlines.emplace(now + kResolveDeadline, key);
  auto it = browse.instances
                .emplace(key, Instance{.full = full, .full_text = full.text(), .learnt_from = source, .learnt_at = now,
                                       .next_query = now})
                .first;
  // next_query is `now`, so the first questions are due immediately.
  schedule_questions(browse, it->first, it->second);
  return true;
}

// Undoes all that follow and refresh set up, and erases the instance last because the steps before
// it still use its fields and key. A removal is published only if the streams were once told of
// the service; one that never resolved goes silently.
void MdnsBrowser::unfollow(Browse& browse, Instances::iterator it) {
  Instance& instance = it->second;
  if (instance.last_resolved) {
    // Stopping a browse ends its streams first; they hear nothing more.
    publish(browse.streams, RemovedService{.service_type = browse.type.text(), .full_name = instance.full_text});
  } else {
    // A service that has resolved left the deadlines at that moment, so only the others have an
    // entry to erase.
    browse.deadlines.erase({instance.learnt_at + kResolveDeadline, it->first});
  }
  if (instance.asks_at) browse.questions.erase({*instance.asks_at, it->first});
  // An empty target takes the instance out of hosts_, which would otherwise keep a dangling
  // pointer to it.
  set_target(browse, it->first, instance, {});
  auto share = browse.followed_per_source.find(instance.learnt_from);
  // A count that reaches zero is erased, so the map does not grow with every sender ever seen.
  if (share != browse.followed_per_source.end() && --share->second == 0) browse.followed_per_source.erase(share);
  browse.instances.erase(it);
}

// The set is in time order, so the loop stops at the first deadline still ahead. Each round
// removes the front entry, through unfollow or directly when no instance belongs to it; otherwise
// the loop would not end.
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

// Null once the service or its browse is gone. That is why the queue and the change sets hold keys
// and look the instance up when they need it.
MdnsBrowser::Instance* MdnsBrowser::find(const ServiceKey& service) {
  auto browse = browses_.find(service.first);
  if (browse == browses_.end()) return nullptr;
  auto it = browse->second.instances.find(service.second);
  return it == browse->second.instances.end() ? nullptr : &it->second;
}

// Keeps hosts_ the exact reverse of the instances' targets: a host is there while at least one
// service names it and goes with the last one, along with its stored addresses.
void MdnsBrowser::set_target(const Browse& browse, const std::string& key, Instance& instance, std::string target) {
  if (instance.target == target) return;
  if (!instance.target.empty()) {
    auto host = hosts_.find(instance.target);
    if (host != hosts_.end()) {
      host->second.services.erase({browse.type_key, key});
      if (host->second.services.empty()) hosts_.erase(host);
    }
  }
  instance.target = std::move(target);
  // A host new to the map has no addresses stored, so host_addresses reads them from the cache on
  // first use.
  if (!instance.target.empty()) hosts_[instance.target].services.emplace(ServiceKey{browse.type_key, key}, &instance);
}

// asks_at repeats the time under which the service stands in the set, since the entry can only be
// erased by its exact key. Call this after any change to complete, next_query or
// unanswered_queries, or the set goes stale.
void MdnsBrowser::schedule_questions(Browse& browse, const std::string& key, Instance& instance) {
  std::optional<MdnsClock::time_point> at;
  // With no response at all, a service asks at 0, 1 and 3 s; the third question brings the count
  // to 3 and it leaves the set.
  if (!instance.complete && instance.unanswered_queries < kMaxUnansweredQueries) at = instance.next_query;
  if (instance.asks_at == at) return;
  if (instance.asks_at) browse.questions.erase({*instance.asks_at, key});
  instance.asks_at = at;
  if (at) browse.questions.emplace(*at, key);
}

// Drops the stored addresses and queues the host's services instead of resolving them here, as one
// record may concern hundreds of them. Names that no followed service points to are ignored.
void MdnsBrowser::host_changed(const std::string& host_key) {
  auto host = hosts_.find(host_key);
  if (host == hosts_.end()) return;
  host->second.addresses.reset();
  for (const auto& [service, instance] : host->second.services) {
    if (instance->refresh_queued) continue;
    instance->refresh_queued = true;
    refresh_queue_.push_back(service);
  }
}

void MdnsBrowser::follow_cache_changes(std::set<ServiceKey>& changed) {
  RecordCache::Changes changes = cache_.take_changes();
  for (const DnsRecord& ptr : changes.removed_ptrs) {
    auto browse = browses_.find(ptr.name.key());
    if (browse == browses_.end()) continue;
    // Gone and learnt again within one response: still there.
    if (cache_.contains(ptr.name, ptr.type, ptr.data)) continue;
    // The PTR record is what keeps a service followed; losing SRV, TXT or addresses does not end
    // it.
    auto it = browse->second.instances.find(std::get<PtrData>(ptr.data).target.key());
    if (it != browse->second.instances.end()) unfollow(browse->second, it);
  }
  for (const auto& [name_key, type] : changes.sets) {
    if (is_address_type(type)) {
      host_changed(name_key);
      continue;
    }
    if (type != record_type::kSrv && type != record_type::kTxt) continue;
    // The changed name is looked up in each browse, since the same service may be followed under
    // more than one type.
    for (auto& [type_key, browse] : browses_) {
      if (browse.instances.contains(name_key)) changed.insert({type_key, name_key});
    }
  }
}

// Works off the queue within the turn's share. With 100 services waiting and no packets using up
// the share, it takes 7 turns (six of 16, one of 4), so at least 120 ms from first to last.
void MdnsBrowser::refresh_queued(MdnsClock::time_point now) {
  if (refresh_queue_.empty() || now < next_queued_refresh_) return;
  next_queued_refresh_ = now + kQueuedRefreshInterval;
  // resolve raises the count, for responses too, so a busy turn may leave nothing for the queue.
  // Entries skipped below do not use up the share.
  while (!refresh_queue_.empty() && resolved_this_turn_ < kResolvesPerTurn) {
    const ServiceKey service = std::move(refresh_queue_.front());
    refresh_queue_.pop_front();
    Instance* instance = find(service);
    // Let go meanwhile, or resolved already by a response that named it.
    if (instance == nullptr || !instance->refresh_queued) continue;
    // New addresses count as an answer: a service that had stopped asking may ask again for what
    // it lacks.
    instance->unanswered_queries = 0;
    refresh(browses_.at(service.first), service.second, *instance);
  }
}

// Works in a fixed order: filter the records, apply them to the cache, follow new services, take
// in what the cache changed, then resolve. Resolving reads only the cache, so it has to come last.
void MdnsBrowser::on_response(const DnsMessage& message, const ResponseOrigin& origin, MdnsClock::time_point now) {
  std::vector<DnsRecord> records;
  records.reserve(message.answers.size() + message.additionals.size());
  for (const auto* section : {&message.answers, &message.additionals}) {
    for (const DnsRecord& record : *section) {
      const base::IpAddress* address = address_of(record);
      if (address != nullptr && address->is_loopback() && !origin.loopback_interface) continue;
      records.push_back(record);
      if (address != nullptr && address->is_ipv6_link_local()) {
        // Set on the copy before it reaches the cache, so the cached address already carries the
        // interface needed to reach it.
        std::get<AddressData>(records.back().data).address.scope_id = origin.interface_index;
      }
    }
  }
  cache_.apply(records, now);

  // A set, so a service named by PTR, SRV and TXT records in one response is resolved once.
  std::set<ServiceKey> touched;
  const std::string source = origin.source.text();
  for (auto& [type_key, browse] : browses_) {
    for (const DnsRecord& record : records) {
      // A TTL of zero is a goodbye and must not start a service being followed.
      if (record.type != record_type::kPtr || record.rclass != kClassIn || record.ttl == 0 || record.name != browse.type) {
        continue;
      }
      const DnsName& full = std::get<PtrData>(record.data).target;
      if (browse.instances.contains(full.key())) continue;
      // Not followed, not kept: a record we do not act on would only be listed as a known answer.
      if (follow(browse, full, source, now)) {
        touched.insert({type_key, full.key()});
      } else {
        cache_.forget(browse.type, record_type::kPtr, record.data);
      }
    }
  }
  // Runs after the new services are followed, so a goodbye in the same response can still take one
  // of them away.
  follow_cache_changes(touched);

  // A record that carries a service's name counts as an answer even if the cache already held it,
  // so the service is touched without any change.
  for (const DnsRecord& record : records) {
    const std::string name_key = record.name.key();
    for (auto& [type_key, browse] : browses_) {
      auto it = browse.instances.find(name_key);
      if (it == browse.instances.end()) continue;
      touched.insert({type_key, name_key});
      // Noted before the refresh below, which copies it into the resolved service.
      if (record.type == record_type::kSrv && record.rclass == kClassIn) it->second.srv_source = origin.source;
    }
  }
  for (const ServiceKey& service : touched) {
    Instance* instance = find(service);
    if (instance == nullptr) continue;  // followed and gone with a goodbye in this response
    instance->unanswered_queries = 0;
    refresh(browses_.at(service.first), service.second, *instance);
  }
}

// Needs an entry in hosts_, so set_target must have run for this host; at() throws otherwise. The
// reference holds until the host's addresses change or its last service leaves. An empty list is
// stored as well, so a host without addresses is not read again for each of its services.
const std::vector<base::IpAddress>& MdnsBrowser::host_addresses(const std::string& host_key, const DnsName& host) {
  Host& entry = hosts_.at(host_key);
  if (!entry.addresses) {
    std::vector<base::IpAddress> addresses;
    for (std::uint16_t type : {record_type::kA, record_type::kAaaa}) {
      for (const DnsRecord* record : cache_.find(host, type)) {
        ++address_records_read_;
        addresses.push_back(std::get<AddressData>(record->data).address);
      }
    }
    entry.addresses = std::move(addresses);
  }
  return *entry.addresses;
}

// Gives nothing unless SRV, TXT and at least one address are cached. Failed attempts count as work
// too, in the total and in the turn's share.
std::optional<ResolvedService> MdnsBrowser::resolve(const Instance& instance, const DnsRecord* srv_record) {
  ++resolutions_;
  ++resolved_this_turn_;
  const DnsRecord* txt_record = cache_.latest(instance.full, record_type::kTxt);
  // Has to come before the host lookup: without an SRV record the target is empty and hosts_ has
  // no entry for it.
  if (srv_record == nullptr || txt_record == nullptr) return std::nullopt;
  const auto& srv = std::get<SrvData>(srv_record->data);
  const std::vector<base::IpAddress>& addresses = host_addresses(instance.target, srv.target);
  if (addresses.empty()) return std::nullopt;
  return ResolvedService{.full_name = instance.full_text, .port = srv.port, .addresses = addresses,
                         .txt = txt_entries(std::get<TxtData>(txt_record->data)), .source = instance.srv_source};
}

// If the service no longer resolves, no event is sent and last_resolved stays, so streams keep the
// last good result until the PTR record goes. It does start asking again for what is missing.
void MdnsBrowser::refresh(Browse& browse, const std::string& key, Instance& instance) {
  instance.refresh_queued = false;
  // The latest learnt: a changed record arrives with cache-flush while the old one lingers a second.
  const DnsRecord* srv = cache_.latest(instance.full, record_type::kSrv);
  // Before resolve, which looks the host up in hosts_ under this target.
  set_target(browse, key, instance, srv == nullptr ? std::string() : std::get<SrvData>(srv->data).target.key());
  std::optional<ResolvedService> resolved = resolve(instance, srv);
  instance.complete = resolved.has_value();
  if (resolved) {
    instance.query_interval = kFirstQueryInterval;
    // The first success ends the deadline for good; a service that loses a record later is not let
    // go for that.
    if (!instance.last_resolved) browse.deadlines.erase({instance.learnt_at + kResolveDeadline, key});
    // A periodic repeat of the same records gives an equal result and so no event.
    if (resolved != instance.last_resolved) {
      publish(browse.streams, *resolved);
      instance.last_resolved = std::move(resolved);
    }
  }
  schedule_questions(browse, key, instance);
}

// The order matters: expiry first, so that nothing outdated is resolved; then the changed
// services, so that one just completed escapes its deadline; then the deadlines; and the queue
// last, with what is left of the share.
void MdnsBrowser::update(MdnsClock::time_point now) {
  cache_.expire(now);
  std::set<ServiceKey> changed;
  follow_cache_changes(changed);
  for (const ServiceKey& service : changed) {
    if (Instance* instance = find(service)) refresh(browses_.at(service.first), service.second, *instance);
  }
  for (auto& [type_key, browse] : browses_) drop_past_deadline(browse, now);
  // What letting them go took from the cache is theirs alone.
  (void)cache_.take_changes();
  refresh_queued(now);
  // Responses handled from here on count towards the share of the next update.
  resolved_this_turn_ = 0;
}

// Addresses can be asked for only once the SRV record names the host, so a service with just a PTR
// record asks for SRV and TXT first. One cached address of either family is enough; with none,
// both are asked for.
void MdnsBrowser::missing_questions(Instance& instance, std::vector<DnsQuestion>& questions) const {
  const DnsRecord* srv = cache_.latest(instance.full, record_type::kSrv);
  if (srv == nullptr) questions.push_back({.name = instance.full, .type = record_type::kSrv});
  if (!cache_.contains(instance.full, record_type::kTxt)) {
    questions.push_back({.name = instance.full, .type = record_type::kTxt});
  }
  if (srv != nullptr) {
    const DnsName& target = std::get<SrvData>(srv->data).target;
    if (!cache_.contains(target, record_type::kA) && !cache_.contains(target, record_type::kAaaa)) {
      questions.push_back({.name = target, .type = record_type::kA});
      questions.push_back({.name = target, .type = record_type::kAaaa});
    }
  }
}

// Decides which cached records are asked for again before they expire. Incomplete services are
// left out because they ask through Browse::questions, and PTR records because the browse query
// covers them.
bool MdnsBrowser::wanted(const DnsName& name, std::uint16_t type) const {
  const std::string key = name.key();
  if (is_address_type(type)) return hosts_.contains(key);
  if (type != record_type::kSrv && type != record_type::kTxt) return false;
  return std::any_of(browses_.begin(), browses_.end(), [&](const auto& entry) {
    auto it = entry.second.instances.find(key);
    return it != entry.second.instances.end() && it->second.complete;
  });
}

// Builds one PTR query per due browse, then gathers the other questions of all browses and shares
// them out over as few messages as the limit allows.
std::vector<DnsMessage> MdnsBrowser::due_queries(MdnsClock::time_point now) {
  std::vector<DnsMessage> queries;
  std::vector<DnsQuestion> questions;
  for (auto& [type_key, browse] : browses_) {
    if (browse.next_query <= now) {
      // Responders that see their record among the known answers need not send it again.
      std::vector<DnsRecord> known = cache_.known_answers(browse.type, record_type::kPtr, now);
      if (known.size() > kMaxKnownAnswers) known.resize(kMaxKnownAnswers);
      queries.push_back({.questions = {{.name = browse.type, .type = record_type::kPtr}}, .answers = std::move(known)});
      // Counted from `now` and not from the time it was due, so a late call does not set off a run
      // of overdue queries.
      browse.next_query = now + browse.query_interval;
      browse.query_interval = doubled(browse.query_interval);
    }
    // schedule_questions moves the entry at least a second ahead or removes it, so each service is
    // handled once and the loop ends.
    while (!browse.questions.empty() && browse.questions.begin()->first <= now) {
      // A copy, because schedule_questions erases the set entry that holds this string.
      const std::string key = browse.questions.begin()->second;
      Instance& instance = browse.instances.at(key);
      const std::size_t asked = questions.size();
      missing_questions(instance, questions);
      // Nothing may be missing when the records have arrived but the service still waits in the
      // refresh queue; that round is not held against it.
      if (questions.size() != asked) ++instance.unanswered_queries;
      instance.next_query = now + instance.query_interval;
      instance.query_interval = doubled(instance.query_interval);
      schedule_questions(browse, key, instance);
    }
  }
  for (const auto& [name, type] : cache_.take_refresh_due(now)) {
    if (wanted(name, type)) questions.push_back({.name = name, .type = type});
  }
  for (std::size_t i = 0; i < questions.size(); i += kMaxQuestionsPerQuery) {
    // 70 questions make three messages, of 32, 32 and 6.
    std::size_t end = std::min(questions.size(), i + kMaxQuestionsPerQuery);
    queries.push_back({.questions = std::vector<DnsQuestion>(questions.begin() + static_cast<std::ptrdiff_t>(i),
                                                             questions.begin() + static_cast<std::ptrdiff_t>(end))});
  }
  return queries;
}

// The earliest time at which update or due_queries has something to do; nothing if the cache has
// no time to give and no browse is open. The sets are in time order, so looking at their first
// entries is enough.
std::optional<MdnsClock::time_point> MdnsBrowser::next_wakeup() const {
  std::optional<MdnsClock::time_point> next = cache_.next_expiry();
  auto consider = [&](std::optional<MdnsClock::time_point> t) {
    if (t && (!next || *t < *next)) next = t;
  };
  consider(cache_.next_refresh());
  // Counted only while services wait: with an empty queue the time may be long past and would wake
  // the loop for nothing.
  if (!refresh_queue_.empty()) consider(next_queued_refresh_);
  for (const auto& [type_key, browse] : browses_) {
    consider(browse.next_query);
    if (!browse.deadlines.empty()) consider(browse.deadlines.begin()->first);
    if (!browse.questions.empty()) consider(browse.questions.begin()->first);
  }
  return next;
}

}  // namespace zarvi::nearby::mdns
