/*
 * Turns a host name and port into IP addresses with one blocking getaddrinfo call. The list it
 * returns is walked in order and each entry converted by address_of. Entries of other families are
 * skipped, so a success can carry an empty list, which the caller has to handle.
 */
#include "web_access/remote_fetch_resolve.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace zarvi::web_access {

namespace {

struct AddrinfoDeleter {
  // freeaddrinfo releases the whole chain, so only its head is owned.
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

std::optional<base::IpAddress> address_of(const addrinfo& entry) {
  if (entry.ai_family == AF_INET && entry.ai_addrlen >= sizeof(sockaddr_in)) {
    sockaddr_in v4{};
    std::memcpy(&v4, entry.ai_addr, sizeof v4);
    const auto* octets = reinterpret_cast<const std::uint8_t*>(&v4.sin_addr.s_addr);
    return base::IpAddress::v4(octets[0], octets[1], octets[2], octets[3]);
  }
  if (entry.ai_family == AF_INET6 && entry.ai_addrlen >= sizeof(sockaddr_in6)) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, entry.ai_addr, sizeof v6);
    std::array<std::uint8_t, 16> octets{};
    std::memcpy(octets.data(), v6.sin6_addr.s6_addr, octets.size());
    return base::IpAddress::v6(octets);
  }
  return std::nullopt;
}

}  // namespace

Result<std::vector<base::IpAddress>> remote_fetch_resolve_task(std::string host, std::uint16_t port) {
  // No AI_ADDRCONFIG: the answer must not depend on which families this machine has configured,
  // and both queries go out together.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo may list the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = 0;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) return fail(gai_strerror(status));
  const std::unique_ptr<addrinfo, AddrinfoDeleter> owned(found);

  std::vector<base::IpAddress> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (auto address = address_of(*entry)) addresses.push_back(*address);
  }
  return addresses;
}

}  // namespace zarvi::web_access
