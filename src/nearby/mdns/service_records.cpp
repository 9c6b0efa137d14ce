/*
 * Builds the DNS records of registered services, both for announcements and goodbyes and for
 * replies to questions. A description is first parsed into names by prepare_service; the other
 * functions then work from those names and from the interface concerned, which supplies the
 * addresses when they are automatic. The functions keep no state, so the same service can yield
 * different address records on different interfaces.
 */
#include "nearby/mdns/service_records.h"

#include <algorithm>

namespace zarvi::nearby::mdns {

namespace {

DnsName services_enumeration() { return DnsName::from_text("_services._dns-sd._udp.local.").value(); }

// A question for any type wants every type, so one question can pass several of these tests.
bool wants(const DnsQuestion& question, std::uint16_t type) {
  return question.type == type || question.type == record_type::kAny;
}

// With automatic addresses the interface's own come first, followed by any listed in the
// description. The two flags then filter by family; with both false the result is empty.
std::vector<DnsRecord> address_records(const RegisteredService& service, const MdnsInterface& interface,
                                       std::uint32_t ttl, bool ipv4, bool ipv6) {
  std::vector<base::IpAddress> addresses;
  if (service.description.automatic_addresses) {
    for (const auto& own : interface.ipv4) addresses.push_back(own.address);
    for (const auto& own : interface.ipv6) addresses.push_back(own.address);
  }
  for (const auto& address : service.description.addresses) addresses.push_back(address);
  std::vector<DnsRecord> records;
  for (const auto& address : addresses) {
    bool v4 = address.family == base::IpAddress::Family::V4;
    if ((v4 && !ipv4) || (!v4 && !ipv6)) continue;
    records.push_back({.name = service.host, .type = v4 ? record_type::kA : record_type::kAaaa, .cache_flush = true,
                       .ttl = ttl, .data = AddressData{address}});
  }
  return records;
}

// No cache-flush bit here: other devices offering the same service type have PTR records under
// this same name, and a flush would make listeners drop theirs.
DnsRecord ptr_record(const RegisteredService& service, std::uint32_t ttl) {
  return {.name = service.type, .type = record_type::kPtr, .ttl = ttl, .data = PtrData{service.full}};
}
// The full name belongs to this one service, so the cache-flush bit may replace whatever listeners
// held before, such as an old port.
DnsRecord srv_record(const RegisteredService& service, std::uint32_t ttl) {
  return {.name = service.full, .type = record_type::kSrv, .cache_flush = true, .ttl = ttl,
          .data = SrvData{.port = service.description.port, .target = service.host}};
}
DnsRecord txt_record(const RegisteredService& service, std::uint32_t ttl) {
  return {.name = service.full, .type = record_type::kTxt, .cache_flush = true, .ttl = ttl,
          .data = txt_data(service.description.txt)};
}

// TTL and the cache-flush bit are left out on purpose: a known answer comes back with a partly
// elapsed TTL and must still match.
bool same_record(const DnsRecord& a, const DnsRecord& b) {
  return a.type == b.type && a.name == b.name && a.data == b.data;
}

void add_once(std::vector<DnsRecord>& records, DnsRecord record) {
  if (std::none_of(records.begin(), records.end(), [&](const DnsRecord& r) { return same_record(r, record); })) {
    records.push_back(std::move(record));
  }
}

}  // namespace

// The description is a plain struct that can be filled in without build_service, so the limits the
// record code relies on are checked again here. The instance name's length is tested before it is
// prepended as a label.
Result<RegisteredService> prepare_service(const ServiceDescription& description) {
  RegisteredService service{.description = description, .type = {}, .full = {}, .host = {}};
  service.type = ZARVI_TRY(DnsName::from_text(description.service_type));
  if (description.instance_name.empty() || description.instance_name.size() > kMaxLabelLength) {
    return fail("instance name of bad length");
  }
  service.full = service.type.prepend(description.instance_name);
  if (service.full.wire_length() > kMaxNameLength) return fail("full name is longer than 255 bytes");
  service.host = ZARVI_TRY(DnsName::from_text(description.host_name));
  if (!description.automatic_addresses && description.addresses.empty()) return fail("service has no address");
  for (const TxtEntry& entry : description.txt) {
    if (entry.key.size() + 1 + entry.value.size() > 255) return fail("TXT entry is longer than 255 bytes");
  }
  return service;
}

// For a goodbye the same records are built with TTL 0, which tells listeners to drop them. The
// data must match what was announced, because listeners find the record to remove by its data.
std::vector<DnsRecord> service_records(const RegisteredService& service, const MdnsInterface& interface,
                                       Lifetime lifetime) {
  bool live = lifetime == Lifetime::Live;
  std::vector<DnsRecord> records{
      ptr_record(service, live ? kOtherRecordTtl : 0),
      srv_record(service, live ? kHostRecordTtl : 0),
      txt_record(service, live ? kOtherRecordTtl : 0),
  };
  for (auto& record : address_records(service, interface, live ? kHostRecordTtl : 0, true, true)) {
    records.push_back(std::move(record));
  }
  return records;
}

// Collects answers and additionals over every pairing of question and service, then prunes both
// lists. A question nobody here can answer adds nothing, so the result may be empty.
Answer answer_questions(const std::vector<DnsQuestion>& questions, const std::vector<DnsRecord>& known_answers,
                        const std::vector<const RegisteredService*>& services, const MdnsInterface& interface) {
  Answer out;
  const DnsName enumeration = services_enumeration();
  auto additional_addresses = [&](const RegisteredService& service) {
    for (auto& record : address_records(service, interface, kHostRecordTtl, true, true)) {
      add_once(out.additionals, std::move(record));
    }
  };
  for (const DnsQuestion& question : questions) {
    // DNS uses the same number for the any class as for the any type, so the type constant serves
    // here too.
    if (question.qclass != kClassIn && question.qclass != record_type::kAny) continue;
    for (const RegisteredService* service : services) {
      // Two services of one type give the same enumeration record; add_once keeps a single copy.
      if (question.name == enumeration && wants(question, record_type::kPtr)) {
        add_once(out.answers, {.name = enumeration, .type = record_type::kPtr, .ttl = kOtherRecordTtl,
                               .data = PtrData{service->type}});
      }
      // The additionals carry what a browser would ask for next, sparing it the follow-up queries
      // for port, TXT and addresses.
      if (question.name == service->type && wants(question, record_type::kPtr)) {
        add_once(out.answers, ptr_record(*service, kOtherRecordTtl));
        add_once(out.additionals, srv_record(*service, kHostRecordTtl));
        add_once(out.additionals, txt_record(*service, kOtherRecordTtl));
        additional_addresses(*service);
      }
      // The SRV and TXT tests are independent, since a question for any type gets both.
      if (question.name == service->full) {
        if (wants(question, record_type::kSrv)) {
          add_once(out.answers, srv_record(*service, kHostRecordTtl));
          additional_addresses(*service);
        }
        if (wants(question, record_type::kTxt)) add_once(out.answers, txt_record(*service, kOtherRecordTtl));
      }
      if (question.name == service->host) {
        // A question for another type, say TXT, makes both flags false and so adds no address.
        for (auto& record : address_records(*service, interface, kHostRecordTtl, wants(question, record_type::kA),
                                            wants(question, record_type::kAaaa))) {
          add_once(out.answers, std::move(record));
        }
      }
    }
  }
  // Known-answer suppression: the asker already holds the record with at least half its lifetime
  // left. For an answer with TTL 120, a known TTL of 60 suppresses it, while 59 has it sent again
  // to renew the asker's copy.
  std::erase_if(out.answers, [&](const DnsRecord& answer) {
    return std::any_of(known_answers.begin(), known_answers.end(), [&](const DnsRecord& known) {
      return same_record(known, answer) && known.ttl >= answer.ttl / 2;
    });
  });
  // One packet need not carry a record twice. If one question asks for the SRV record and another
  // for the host's address, that address lands in both lists and stays only as an answer.
  std::erase_if(out.additionals, [&](const DnsRecord& additional) {
    return std::any_of(out.answers.begin(), out.answers.end(),
                       [&](const DnsRecord& answer) { return same_record(answer, additional); });
  });
  return out;
}

}  // namespace zarvi::nearby::mdns
