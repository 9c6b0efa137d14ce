/*
 * Writes bytes as hexadecimal text: 0x0A 0xFF becomes "0aff", and no bytes give an empty string.
 */
#include "native_transport/native_plate.h"

#include "base/random_token.h"

namespace zarvi::native_transport {

std::string native_plate_hex(std::span<const unsigned char> bytes) {
  std::string plate;
  plate.reserve(2 * bytes.size());
  base::hex_encode_lower(bytes, plate);
  return plate;
}

}  // namespace zarvi::native_transport
