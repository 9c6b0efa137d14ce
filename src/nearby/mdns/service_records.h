// The DNS records of a registered service and the answers to questions about it. Addresses are
// those of the interface the answer leaves on when the service has automatic addresses.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "nearby/mdns/dns_message.h"
#include "nearby/mdns/mdns_interfaces.h"
#include "nearby/mdns/service_description.h"

namespace zarvi::nearby::mdns {

// Record lifetimes recommended by RFC 6762 section 10: host-bound records live 120 s, the others
// 75 minutes.
inline constexpr std::uint32_t kHostRecordTtl = 120;
inline constexpr std::uint32_t kOtherRecordTtl = 4500;

struct RegisteredService {
  ServiceDescription description;
  DnsName type;
  DnsName full;
  DnsName host;
};

// The names of `description` read as DNS names; an error text when one does not fit.
[[nodiscard]] Result<RegisteredService> prepare_service(const ServiceDescription& description);

enum class Lifetime { Live, Goodbye };

// PTR, SRV, TXT and the address records, with TTL 0 for a goodbye.
[[nodiscard]] std::vector<DnsRecord> service_records(const RegisteredService& service, const MdnsInterface& interface,
                                                     Lifetime lifetime);

struct Answer {
  std::vector<DnsRecord> answers;
  std::vector<DnsRecord> additionals;
};

// What the services have to say to `questions` on `interface`, less the answers the asker already
// holds with at least half their lifetime left (RFC 6762 section 7.1).
[[nodiscard]] Answer answer_questions(const std::vector<DnsQuestion>& questions,
                                      const std::vector<DnsRecord>& known_answers,
                                      const std::vector<const RegisteredService*>& services,
                                      const MdnsInterface& interface);

}  // namespace zarvi::nearby::mdns
