// A DNS message as mDNS uses it (RFC 1035 section 4, RFC 6762): the header, the questions and the
// records of the three record sections, with the record data of the types discovery needs decoded
// and every other type kept as raw bytes.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/ip_address.h"
#include "nearby/mdns/dns_name.h"
#include "nearby/mdns/service_description.h"

namespace zarvi::nearby::mdns {

// Record types (IANA "Resource Record (RR) TYPEs").
namespace record_type {
inline constexpr std::uint16_t kA = 1;
inline constexpr std::uint16_t kPtr = 12;
inline constexpr std::uint16_t kTxt = 16;
inline constexpr std::uint16_t kAaaa = 28;
inline constexpr std::uint16_t kSrv = 33;
inline constexpr std::uint16_t kNsec = 47;
inline constexpr std::uint16_t kAny = 255;
}  // namespace record_type

inline constexpr std::uint16_t kClassIn = 1;
// The top bit of a record's class is mDNS's cache-flush bit, of a question's its unicast-response bit.
inline constexpr std::uint16_t kClassTopBit = 0x8000;
inline constexpr std::uint16_t kFlagResponse = 0x8000;
inline constexpr std::uint16_t kFlagAuthoritative = 0x0400;
inline constexpr std::uint16_t kOpcodeMask = 0x7800;
inline constexpr std::uint16_t kRcodeMask = 0x000F;

struct DnsQuestion {
  DnsName name{};
  std::uint16_t type = 0;
  std::uint16_t qclass = kClassIn;
  bool unicast_response = false;

  friend bool operator==(const DnsQuestion&, const DnsQuestion&) = default;
};

struct PtrData {
  DnsName target{};
  friend bool operator==(const PtrData&, const PtrData&) = default;
};
struct SrvData {
  std::uint16_t priority = 0;
  std::uint16_t weight = 0;
  std::uint16_t port = 0;
  DnsName target{};
  friend bool operator==(const SrvData&, const SrvData&) = default;
};
// The character-strings of a TXT record, raw.
struct TxtData {
  std::vector<std::string> strings;
  friend bool operator==(const TxtData&, const TxtData&) = default;
};
// A (IPv4) or AAAA (IPv6), by the address's family.
struct AddressData {
  base::IpAddress address;
  friend bool operator==(const AddressData&, const AddressData&) = default;
};
struct NsecData {
  DnsName next{};
  std::vector<std::uint16_t> types;  // ascending
  friend bool operator==(const NsecData&, const NsecData&) = default;
};
struct OtherData {
  std::string bytes;
  friend bool operator==(const OtherData&, const OtherData&) = default;
};
using RecordData = std::variant<PtrData, SrvData, TxtData, AddressData, NsecData, OtherData>;

struct DnsRecord {
  DnsName name{};
  std::uint16_t type = 0;
  std::uint16_t rclass = kClassIn;
  bool cache_flush = false;
  std::uint32_t ttl = 0;
  RecordData data{};

  friend bool operator==(const DnsRecord&, const DnsRecord&) = default;
};

struct DnsMessage {
  std::uint16_t id = 0;
  std::uint16_t flags = 0;
  std::vector<DnsQuestion> questions{};
  std::vector<DnsRecord> answers{};
  std::vector<DnsRecord> authorities{};
  std::vector<DnsRecord> additionals{};

  [[nodiscard]] bool is_response() const noexcept { return (flags & kFlagResponse) != 0; }

  friend bool operator==(const DnsMessage&, const DnsMessage&) = default;
};

// TXT strings as DNS-SD key/value pairs (RFC 6763 section 6): "key=value", or "key" alone for an
// empty value; empty strings and strings with an empty key are skipped; of a repeated key (ASCII
// case ignored) only the first counts.
[[nodiscard]] std::vector<TxtEntry> txt_entries(const TxtData& data);
// The strings of a TXT record for `entries`; one empty string when there are none, as DNS-SD asks.
[[nodiscard]] TxtData txt_data(const std::vector<TxtEntry>& entries);

}  // namespace zarvi::nearby::mdns
