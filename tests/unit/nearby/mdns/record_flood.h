// The record flood a hostile host on the link sent: seven responses that together fill the cache
// with 4,096 distinct records of one name and type, then one response of 747 cache-flush records of
// that name and type (12 bytes each on the wire, 8,986 bytes in all) learnt two seconds later, when
// everything cached is old enough to be retired by it. Used by the engine's unit test and by the
// mDNS bench.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "nearby/mdns/dns_message.h"
#include "nearby/mdns/dns_message_writer.h"
#include "nearby/mdns/mdns_packet.h"

namespace zarvi::nearby::mdns {

struct TimedPacket {
  MdnsClock::duration after_start{};
  std::vector<std::uint8_t> bytes;
};

inline constexpr std::size_t kFloodFillRecords = 4096;
inline constexpr std::size_t kFloodFillResponses = 7;
inline constexpr std::size_t kFloodFlushRecords = 747;
// A type nothing here knows, so its data stays raw bytes.
inline constexpr std::uint16_t kFloodRecordType = 0xFF01;

inline std::vector<TimedPacket> record_flood() {
  const DnsName name = DnsName::from_text("flood.local.").value();
  auto response = [&](std::vector<DnsRecord> records) {
    return write_dns_message({.flags = kFlagResponse | kFlagAuthoritative, .answers = std::move(records)}).value();
  };
  std::vector<TimedPacket> packets;
  std::size_t per_response = (kFloodFillRecords + kFloodFillResponses - 1) / kFloodFillResponses;
  for (std::size_t first = 0; first < kFloodFillRecords; first += per_response) {
    std::vector<DnsRecord> records;
    for (std::size_t i = first; i < std::min(kFloodFillRecords, first + per_response); ++i) {
      records.push_back({.name = name, .type = kFloodRecordType, .ttl = 120,
                         .data = OtherData{{static_cast<char>(i >> 8), static_cast<char>(i & 0xFF)}}});
    }
    packets.push_back({.after_start = std::chrono::milliseconds(10 * packets.size()), .bytes = response(records)});
  }
  std::vector<DnsRecord> flush(kFloodFlushRecords, DnsRecord{.name = name, .type = kFloodRecordType,
                                                             .cache_flush = true, .ttl = 120, .data = OtherData{}});
  packets.push_back({.after_start = std::chrono::seconds(2), .bytes = response(flush)});
  return packets;
}

}  // namespace zarvi::nearby::mdns
