// The address farm a hostile host on the link set up: 2,400 A records of one host name, tgt.local
// (TTL 4,500), then 16 senders each announcing 32 services whose SRV records all name tgt.local
// (512 followed services). Then it drips one one-record packet every 50 ms: a refresh of an A record
// of tgt.local, the SRV record of one of the services again, or a new A record of tgt.local. Used by
// the browser's unit test and by the mDNS bench.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ip_address.h"
#include "nearby/mdns/dns_message.h"
#include "nearby/mdns/dns_message_writer.h"

namespace zarvi::nearby::mdns::farm {

inline constexpr int kAddresses = 2400;
inline constexpr int kSenders = 16;
inline constexpr int kServicesPerSender = 32;
inline constexpr int kServicesPerPacket = 8;
inline constexpr int kAddressesPerPacket = 400;

enum class Drip { RefreshA, Srv, NewA };

struct Packet {
  base::IpAddress source;
  std::vector<std::uint8_t> bytes;
  std::size_t records = 0;
};

inline DnsName name(const std::string& text) { return DnsName::from_text(text).value(); }
inline const DnsName& host() {
  static const DnsName host = name("tgt.local.");
  return host;
}
inline const DnsName& service_type() {
  static const DnsName type = name("_zarvi._tcp.local.");
  return type;
}
// The sender that set up the farm and drips; the services' senders are 10.77.0.10 onwards.
inline base::IpAddress dripper() { return base::IpAddress::v4(10, 77, 0, 9); }
inline base::IpAddress sender(int s) { return base::IpAddress::v4(10, 77, 0, static_cast<std::uint8_t>(10 + s)); }
// The farm's i-th address (10.78.x.y) and the drip's n-th new one (10.79.x.y).
inline base::IpAddress farm_address(int i) {
  return base::IpAddress::v4(10, 78, static_cast<std::uint8_t>(i / 250), static_cast<std::uint8_t>(1 + i % 250));
}
inline base::IpAddress new_address(int n) {
  return base::IpAddress::v4(10, 79, static_cast<std::uint8_t>(n / 250), static_cast<std::uint8_t>(1 + n % 250));
}
inline DnsName service(int s, int i) {
  return name("farm-" + std::to_string(s) + "-" + std::to_string(i) + "._zarvi._tcp.local.");
}

inline DnsRecord a_record(const base::IpAddress& address) {
  return {.name = host(), .type = record_type::kA, .ttl = 4500, .data = AddressData{address}};
}
inline DnsRecord srv_record(const DnsName& full) {
  return {.name = full, .type = record_type::kSrv, .cache_flush = true, .ttl = 120,
          .data = SrvData{.port = 9, .target = host()}};
}

inline Packet packet(const base::IpAddress& source, std::vector<DnsRecord> records) {
  const std::size_t count = records.size();
  return {.source = source,
          .bytes = write_dns_message({.flags = kFlagResponse | kFlagAuthoritative, .answers = std::move(records)}).value(),
          .records = count};
}

// The A records, then the services, in datagrams of at most 9,000 bytes.
inline std::vector<Packet> setup() {
  std::vector<Packet> packets;
  for (int first = 0; first < kAddresses; first += kAddressesPerPacket) {
    std::vector<DnsRecord> records;
    for (int i = first; i < first + kAddressesPerPacket; ++i) records.push_back(a_record(farm_address(i)));
    packets.push_back(packet(dripper(), std::move(records)));
  }
  for (int s = 0; s < kSenders; ++s) {
    for (int first = 0; first < kServicesPerSender; first += kServicesPerPacket) {
      std::vector<DnsRecord> records;
      for (int i = first; i < first + kServicesPerPacket; ++i) {
        records.push_back({.name = service_type(), .type = record_type::kPtr, .ttl = 4500, .data = PtrData{service(s, i)}});
        records.push_back(srv_record(service(s, i)));
        records.push_back({.name = service(s, i), .type = record_type::kTxt, .cache_flush = true, .ttl = 4500,
                           .data = txt_data({{"v", "1"}, {"n", "farm"}, {"k", "d"}, {"t", "9"}})});
      }
      packets.push_back(packet(sender(s), std::move(records)));
    }
  }
  return packets;
}

// The n-th drip packet of that kind.
inline Packet drip(Drip kind, int n) {
  switch (kind) {
    case Drip::RefreshA:
      return packet(dripper(), {a_record(farm_address(kAddresses - 1))});
    case Drip::Srv:
      return packet(dripper(), {srv_record(service(n % kSenders, n % kServicesPerSender))});
    case Drip::NewA:
      break;
  }
  return packet(dripper(), {a_record(new_address(n))});
}

}  // namespace zarvi::nearby::mdns::farm
