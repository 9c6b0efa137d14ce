// An outgoing TCP connection to an IPv4 or IPv6 address (an IPv6 address through the interface of
// its scope, without flow label), made by a deadline: a peer that neither accepts nor refuses cannot
// hold the caller longer.
#pragma once

#include <cstdint>
#include <expected>

#include "base/ip_address.h"
#include "platform/net/deadline.h"
#include "platform/net/io_error.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::platform::net {

[[nodiscard]] std::expected<TcpStream, IoError> connect_tcp(const base::IpAddress& address, std::uint16_t port,
                                                            Deadline deadline);

}  // namespace zarvi::platform::net
