/*
 * Flattens record data into bytes: a leading kind byte, then the fields in a fixed order. Each
 * variable-length field either carries its length or stands last, so the boundaries between fields
 * can't shift and make different data look alike.
 */
#include "nearby/mdns/record_data_key.h"

#include <cstdint>
#include <type_traits>

namespace zarvi::nearby::mdns {

namespace {

// High byte first: 0x1234 is appended as 0x12, 0x34.
void put_u16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xFF);
}

// Length first, so that no two sequences of strings run together into one key.
void put_string(std::string& out, const std::string& text) {
  // The length takes four bytes, so "ab" followed by "c" starts with 00 00 00 02 and "a" followed
  // by "bc" with 00 00 00 01.
  auto length = static_cast<std::uint32_t>(text.size());
  put_u16(out, static_cast<std::uint16_t>(length >> 16));
  put_u16(out, static_cast<std::uint16_t>(length & 0xFFFF));
  out += text;
}

}  // namespace

std::string record_data_key(const RecordData& data) {
  // The variant index keeps kinds apart even when their remaining bytes agree.
  std::string key(1, static_cast<char>(data.index()));
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, PtrData>) {
          put_string(key, value.target.key());
        } else if constexpr (std::is_same_v<T, SrvData>) {
          put_u16(key, value.priority);
          put_u16(key, value.weight);
          put_u16(key, value.port);
          put_string(key, value.target.key());
        } else if constexpr (std::is_same_v<T, TxtData>) {
          for (const std::string& text : value.strings) put_string(key, text);
        } else if constexpr (std::is_same_v<T, AddressData>) {
          key += static_cast<char>(value.address.family);
          key.append(reinterpret_cast<const char*>(value.address.octets.data()), value.address.octets.size());
          // One link-local address heard on two links is two hosts.
          put_u16(key, static_cast<std::uint16_t>(value.address.scope_id >> 16));
          put_u16(key, static_cast<std::uint16_t>(value.address.scope_id & 0xFFFF));
        } else if constexpr (std::is_same_v<T, NsecData>) {
          put_string(key, value.next.key());
          // Two bytes per type and nothing after them, so the list needs no count; its order is
          // part of the key.
          for (std::uint16_t type : value.types) put_u16(key, type);
        } else {
          // A kind newly added to the variant stops compilation here until it gets a branch of its
          // own.
          static_assert(std::is_same_v<T, OtherData>);
          key += value.bytes;
        }
      },
      data);
  return key;
}

}  // namespace zarvi::nearby::mdns
