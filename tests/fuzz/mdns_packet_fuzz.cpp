// Fuzzes the mDNS packet reader and the protocol engine: the input is one received datagram. A
// message that reads is written again and reads back as the same message; every datagram is also
// handed to an engine that has a service registered and a browse running, which must neither crash
// nor send anything larger than a datagram.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "nearby/mdns/dns_message_reader.h"
#include "nearby/mdns/dns_message_writer.h"
#include "nearby/mdns/mdns_engine.h"

namespace {

using namespace zarvi::nearby::mdns;
using zarvi::base::IpAddress;

void check_written_again(const DnsMessage& message) {
  auto bytes = write_dns_message(message);
  ZARVI_FUZZ_CHECK(bytes.has_value());
  auto again = read_dns_message(*bytes);
  ZARVI_FUZZ_CHECK(again.has_value());
  ZARVI_FUZZ_CHECK(*again == message);
}

void feed_engine(std::span<const std::uint8_t> datagram) {
  MdnsInterface interface{.name = "veth0", .index = 2,
                          .ipv4 = {{.address = IpAddress::v4(10, 77, 0, 1), .prefix_length = 24}},
                          .ipv6 = {}};
  MdnsEngine engine({interface}, {.ipv4 = true, .ipv6 = false});
  auto now = MdnsClock::time_point{} + std::chrono::hours(1);
  auto service = build_service("_zarvi._tcp.local.", "zarvi-abcdefghij", "zarvi-abcdefghij.local.", {}, 4242,
                               {{"v", "1"}, {"n", "Ana"}, {"k", "d"}, {"t", "5000"}});
  ZARVI_FUZZ_CHECK(service.has_value());
  ZARVI_FUZZ_CHECK(engine.register_service(*service, now).has_value());
  auto events = engine.browse("_zarvi._tcp.local.", now);
  ZARVI_FUZZ_CHECK(events.has_value());
  (void)engine.take_due(now);
  std::vector<std::uint8_t> bytes(datagram.begin(), datagram.end());
  for (std::uint16_t port : {std::uint16_t{5353}, std::uint16_t{40000}}) {
    engine.handle({.interface_index = 2, .source = IpAddress::v4(10, 77, 0, 2), .source_port = port, .bytes = bytes},
                  now);
    for (const OutgoingPacket& packet : engine.take_due(now + std::chrono::seconds(1))) {
      ZARVI_FUZZ_CHECK(packet.bytes.size() <= 9000);
      ZARVI_FUZZ_CHECK(read_dns_message(packet.bytes).has_value());
    }
  }
  while ((*events)->next_for(std::chrono::milliseconds(0))) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> datagram(data, size);
  if (auto message = read_dns_message(datagram)) check_written_again(*message);
  feed_engine(datagram);
  return 0;
}
