#include "nearby/mdns/mdns_browser.h"

#include <algorithm>
#include <set>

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

}  // namespace

std::shared_ptr<BrowseEvents> MdnsBrowser::browse(const DnsName& type, MdnsClock::time_point now) {
  auto stream = std::make_shared<BrowseEvents>();
  auto [it, added] = browses_.try_emplace(type.key());
  Browse& browse = it->second;
  if (added) browse.type = type;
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

void MdnsBrowser::on_response(const DnsMessage& message, MdnsClock::time_point now) {
  std::vector<DnsRecord> records = message.answers;
  records.insert(records.end(), message.additionals.begin(), message.additionals.end());
  cache_.apply(records, now);
  update(now);
}

std::optional<ResolvedService> MdnsBrowser::resolve(const DnsName& full) const {
  auto srvs = cache_.find(full, record_type::kSrv);
  auto txts = cache_.find(full, record_type::kTxt);
  if (srvs.empty() || txts.empty()) return std::nullopt;
  // The latest learnt: a changed record arrives with cache-flush while the old one lingers a second.
  const auto& srv = std::get<SrvData>(srvs.back()->data);
  ResolvedService service{.full_name = full.text(), .port = srv.port, .addresses = {},
                          .txt = txt_entries(std::get<TxtData>(txts.back()->data))};
  for (std::uint16_t type : {record_type::kA, record_type::kAaaa}) {
    for (const DnsRecord* record : cache_.find(srv.target, type)) {
      service.addresses.push_back(std::get<AddressData>(record->data).address);
    }
  }
  if (service.addresses.empty()) return std::nullopt;
  return service;
}

void MdnsBrowser::update(MdnsClock::time_point now) {
  cache_.expire(now);
  for (auto& [type_key, browse] : browses_) {
    std::set<std::string> present;
    for (const DnsRecord* ptr : cache_.find(browse.type, record_type::kPtr)) {
      const DnsName& full = std::get<PtrData>(ptr->data).target;
      std::string key = full.key();
      if (!browse.instances.contains(key) && browse.instances.size() >= kMaxInstancesPerBrowse) continue;
      present.insert(key);
      auto [it, added] = browse.instances.try_emplace(key);
      if (added) {
        it->second.full = full;
        it->second.next_query = now;
      }
    }
    for (auto it = browse.instances.begin(); it != browse.instances.end();) {
      if (present.contains(it->first)) {
        ++it;
        continue;
      }
      if (it->second.last_resolved) {
        publish(browse.streams, RemovedService{.service_type = browse.type.text(), .full_name = it->second.full.text()});
      }
      it = browse.instances.erase(it);
    }
    for (auto& [key, instance] : browse.instances) {
      std::optional<ResolvedService> resolved = resolve(instance.full);
      instance.complete = resolved.has_value();
      if (!resolved) continue;
      instance.query_interval = kFirstQueryInterval;
      if (resolved != instance.last_resolved) {
        publish(browse.streams, *resolved);
        instance.last_resolved = std::move(resolved);
      }
    }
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
      if (instance.next_query > now) continue;
      missing_questions(instance, questions);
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
    for (const auto& [key, instance] : browse.instances) {
      if (!instance.complete) {
        consider(instance.next_query);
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
