// The plate: the handshake hash of a native connection as lower-case hexadecimal, two digits per
// byte in byte order. Both ends of one connection show the same plate, so people can compare them.
#pragma once

#include <span>
#include <string>

namespace zarvi::native_transport {

[[nodiscard]] std::string native_plate_hex(std::span<const unsigned char> bytes);

}  // namespace zarvi::native_transport
