/*
 * Turns received packets and the passing of time into packets to send, without touching a socket.
 * A query that reaches handle is answered from the registered services, while a response goes to
 * the browser. Replies, announcements, goodbyes and browse questions all pass through send_on,
 * which serialises them into queued_, and nothing leaves until take_due hands that queue over.
 * next_wakeup says when take_due is next needed, so ask it again after a call that may have queued
 * a packet or moved a deadline.
 */
#include "nearby/mdns/mdns_engine.h"

#include <algorithm>
#include <utility>

#include "nearby/mdns/dns_message_reader.h"
#include "nearby/mdns/dns_message_writer.h"

namespace zarvi::nearby::mdns {

namespace {

// RFC 6762 section 6.7: answers to a legacy (one-shot, not port 5353) querier carry its id and
// questions, no cache-flush bits and TTLs of at most 10 s.
constexpr std::uint32_t kLegacyUnicastTtl = 10;

// Only lowers a TTL: 120 becomes 10, while 4 stays 4. The cache-flush bit sits in the class field,
// where a plain DNS resolver would read it as part of the class.
void cap_for_legacy(std::vector<DnsRecord>& records) {
  for (DnsRecord& record : records) {
    record.ttl = std::min(record.ttl, kLegacyUnicastTtl);
    record.cache_flush = false;
  }
}

}  // namespace

MdnsEngine::MdnsEngine(std::vector<MdnsInterface> interfaces, EngineFamilies families)
    : interfaces_(std::move(interfaces)), families_(families) {}

void MdnsEngine::set_interfaces(std::vector<MdnsInterface> interfaces, MdnsClock::time_point now) {
  bool changed = false;
  for (const MdnsInterface& interface : interfaces) {
    // Compares name, index, addresses and loopback flag together, so an address gained by a known
    // interface counts as a change. An interface that merely vanished does not, as it brings no
    // new listeners.
    if (std::find(interfaces_.begin(), interfaces_.end(), interface) == interfaces_.end()) changed = true;
  }
  interfaces_ = std::move(interfaces);
  if (!changed) return;
  // Announcement state is kept per service, not per interface, so one changed interface restarts
  // the full series on all of them.
  for (auto& [key, service] : services_) {
    service.announcements_left = kAnnouncements;
    service.next_announcement = now;
    service.announcement_gap = std::chrono::seconds(1);
  }
}

Result<void> MdnsEngine::register_service(const ServiceDescription& description, MdnsClock::time_point now) {
  RegisteredService registered = ZARVI_TRY(prepare_service(description));
  // The key is taken out first because the description is moved into the map below. With
  // next_announcement at now, the first announcement leaves with the next take_due.
  std::string key = registered.full.key();
  if (services_.contains(key)) return fail("service " + registered.full.text() + " is already registered");
  services_.emplace(std::move(key), Service{.registered = std::move(registered), .next_announcement = now});
  return {};
}

void MdnsEngine::unregister(const std::string& full_name) {
  auto name = DnsName::from_text(full_name);
  if (!name) return;
  auto it = services_.find(name->key());
  if (it == services_.end()) return;
  // Goodbyes are built from the service's own records, so they must be queued before the erase.
  // The queue holds finished bytes and does not depend on the service afterwards.
  send_records_everywhere(it->second, Lifetime::Goodbye);
  services_.erase(it);
}

void MdnsEngine::unregister_all() {
  for (const auto& [key, service] : services_) send_records_everywhere(service, Lifetime::Goodbye);
  services_.clear();
}

Result<std::shared_ptr<BrowseEvents>> MdnsEngine::browse(const std::string& service_type, MdnsClock::time_point now) {
  DnsName type = ZARVI_TRY(DnsName::from_text(service_type));
  return browser_.browse(type, now);
}

void MdnsEngine::stop_browse(const std::string& service_type) {
  if (auto type = DnsName::from_text(service_type)) browser_.stop(*type);
}

void MdnsEngine::stop_all_browses() { browser_.stop_all(); }

void MdnsEngine::handle(const IncomingPacket& packet, MdnsClock::time_point now) {
  auto interface = std::find_if(interfaces_.begin(), interfaces_.end(),
                                [&](const MdnsInterface& i) { return i.index == packet.interface_index; });
  // Also ends the default packet that MdnsSockets::receive returns for a truncated datagram: its
  // index is 0, which list_mdns_interfaces never yields.
  if (interface == interfaces_.end()) return;
  // RFC 6762 section 11: the group's traffic never crosses a router, but a packet sent to one of
  // our addresses may come from anywhere, and only senders on the link may have answers or teach
  // the browser.
  if (!packet.to_group && !interface->on_link(packet.source)) return;
  auto message = read_dns_message(packet.bytes);
  if (!message) return;
  // Multicast DNS uses only opcode 0 and response code 0; a message with anything else is ignored,
  // whether query or response.
  if ((message->flags & (kOpcodeMask | kRcodeMask)) != 0) return;
  if (message->is_response()) {
    // RFC 6762 section 6: responses from any other port are not mDNS responses.
    if (packet.source_port != kMdnsPort) return;
    browser_.on_response(*message,
                         {.source = packet.source, .interface_index = interface->index,
                          .loopback_interface = interface->loopback},
                         now);
    return;
  }
  answer_query(*message, packet, *interface, now);
}

void MdnsEngine::answer_query(const DnsMessage& query, const IncomingPacket& packet, const MdnsInterface& interface,
                              MdnsClock::time_point now) {
  std::vector<const RegisteredService*> services;
  // These pointers reach into services_, so the map must not change until the answer has been
  // built.
  for (const auto& [key, service] : services_) services.push_back(&service.registered);
  if (services.empty()) return;
  Answer answer = answer_questions(query.questions, query.answers, services, interface);
  // The source port alone tells a full mDNS querier, answered through the group, from a one-shot
  // one, answered directly.
  bool multicast = packet.source_port == kMdnsPort;
  if (multicast) {
    answer_limit_.keep_allowed(interface.index, packet.source.family, answer.answers, now);
    // Additionals are put to the limiter only when an answer survived it, so a reply that will not
    // be sent does not use up their allowance.
    if (!answer.answers.empty()) {
      answer_limit_.keep_allowed(interface.index, packet.source.family, answer.additionals, now);
    }
  }
  if (answer.answers.empty()) return;
  DnsMessage response{.id = 0, .flags = kFlagResponse | kFlagAuthoritative, .questions = {},
                      .answers = std::move(answer.answers), .authorities = {},
                      .additionals = std::move(answer.additionals)};
  if (!multicast) {
    // A unicast answer to an address beyond the link would make us a reflector for forged sources.
    if (!interface.on_link(packet.source)) return;
    // A one-shot resolver matches the reply to its request by id and question; multicast replies
    // keep id 0 and no questions.
    response.id = query.id;
    response.questions = query.questions;
    cap_for_legacy(response.answers);
    cap_for_legacy(response.additionals);
    send_on(interface, packet.source.family, response,
            UnicastTarget{.address = packet.source, .port = packet.source_port});
    return;
  }
  send_on(interface, packet.source.family, response);
}

void MdnsEngine::send_on(const MdnsInterface& interface, base::IpAddress::Family family, const DnsMessage& message,
                         std::optional<UnicastTarget> unicast) {
  auto bytes = write_dns_message(message);
  if (!bytes) return;
  // Answers are never cut: if the message is still over the limit without its additionals, it is
  // queued at that size.
  if (bytes->size() > kMaxMessageLength && !message.additionals.empty()) {
    // The answers matter; the additionals only save the asker a question.
    DnsMessage shorter = message;
    shorter.additionals.clear();
    bytes = write_dns_message(shorter);
    if (!bytes) return;
  }
  // Only the index is kept, so a packet already queued is unaffected when set_interfaces replaces
  // the list.
  queued_.push_back({.interface_index = interface.index, .family = family, .unicast = std::move(unicast),
                     .bytes = std::move(*bytes)});
}

void MdnsEngine::send_everywhere(const DnsMessage& message) {
  for (const MdnsInterface& interface : interfaces_) {
    // A family is used only where it is enabled and the interface has an address of that family to
    // send from.
    if (families_.ipv4 && !interface.ipv4.empty()) send_on(interface, base::IpAddress::Family::V4, message);
    if (families_.ipv6 && !interface.ipv6.empty()) send_on(interface, base::IpAddress::Family::V6, message);
  }
}

void MdnsEngine::send_records_everywhere(const Service& service, Lifetime lifetime) {
  // The records differ per interface when the addresses are the interface's own.
  for (const MdnsInterface& interface : interfaces_) {
    // An unsolicited response: it answers no query, hence id 0 and no questions. The lifetime
    // decides whether the same records announce the service or withdraw it.
    DnsMessage message{.id = 0, .flags = kFlagResponse | kFlagAuthoritative, .questions = {},
                       .answers = service_records(service.registered, interface, lifetime), .authorities = {},
                       .additionals = {}};
    if (families_.ipv4 && !interface.ipv4.empty()) send_on(interface, base::IpAddress::Family::V4, message);
    if (families_.ipv6 && !interface.ipv6.empty()) send_on(interface, base::IpAddress::Family::V6, message);
  }
}

std::vector<OutgoingPacket> MdnsEngine::take_due(MdnsClock::time_point now) {
  for (auto& [key, service] : services_) {
    // At most one announcement per service and call, and the next is counted from now rather than
    // from the missed deadline, so a late caller does not cause a burst. Called on time, a service
    // registered at 0 s is announced at 0, 1 and 3 s.
    if (service.announcements_left > 0 && service.next_announcement <= now) {
      send_records_everywhere(service, Lifetime::Live);
      --service.announcements_left;
      service.next_announcement = now + service.announcement_gap;
      service.announcement_gap *= 2;
    }
  }
  browser_.update(now);
  for (const DnsMessage& query : browser_.due_queries(now)) send_everywhere(query);
  // The exchange comes last so that what this call queued leaves with what handle and unregister
  // queued earlier, and the queue is left empty.
  return std::exchange(queued_, {});
}

std::optional<MdnsClock::time_point> MdnsEngine::next_wakeup() const {
  std::optional<MdnsClock::time_point> next = browser_.next_wakeup();
  for (const auto& [key, service] : services_) {
    // A service with no announcements left still holds a next_announcement, which must not count
    // as a deadline.
    if (service.announcements_left > 0 && (!next || service.next_announcement < *next)) {
      next = service.next_announcement;
    }
  }
  // The earliest possible time makes a waiting caller return at once; otherwise a queued answer or
  // goodbye would sit until the next timer.
  if (!queued_.empty()) next = MdnsClock::time_point::min();
  return next;
}

}  // namespace zarvi::nearby::mdns
