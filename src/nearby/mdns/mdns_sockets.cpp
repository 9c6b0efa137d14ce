/*
 * Opens one UDP socket per wanted family and translates between datagrams and the engine's
 * packets. After open, join must be called with the interface list, and again whenever that list
 * changes, before group traffic arrives on a new interface. On receive, the interface and
 * destination come from control messages; on send, the interface is a socket option set just
 * before the datagram goes out. That option is shared state of the socket, so two sends on the
 * same object must not overlap.
 */
#include "nearby/mdns/mdns_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

namespace zarvi::nearby::mdns {

namespace {

// Far above kMaxMessageLength: RFC 6762 section 17 lets others send up to 9000 bytes.
constexpr std::size_t kReceiveBufferLength = 9000;

// Call it directly after the failing call, before anything else can overwrite errno.
std::string os_error() { return std::strerror(errno); }

Result<void> set_int(int fd, int level, int option, int value) {
  if (::setsockopt(fd, level, option, &value, sizeof value) != 0) return fail(os_error());
  return {};
}

// One row per option; each takes a plain int, so a single loop over set_int can apply a whole
// table.
struct SocketOption {
  int level;
  int name;
  int value;
};

// Set in this order before the bind: the port is shared before it is taken.
constexpr SocketOption kIpv4Options[] = {
    {SOL_SOCKET, SO_REUSEADDR, 1},      {SOL_SOCKET, SO_REUSEPORT, 1}, {IPPROTO_IP, IP_PKTINFO, 1},
    {IPPROTO_IP, IP_MULTICAST_TTL, 255}, {IPPROTO_IP, IP_TTL, 255},     {IPPROTO_IP, IP_MULTICAST_LOOP, 1},
};
// Without IPV6_V6ONLY the IPv6 wildcard socket would cover IPv4 as well and compete with the IPv4
// socket for the port. IPV6_RECVPKTINFO makes the kernel attach the interface index and
// destination that receive reads.
constexpr SocketOption kIpv6Options[] = {
    {IPPROTO_IPV6, IPV6_V6ONLY, 1},          {SOL_SOCKET, SO_REUSEADDR, 1},
    {SOL_SOCKET, SO_REUSEPORT, 1},           {IPPROTO_IPV6, IPV6_RECVPKTINFO, 1},
    {IPPROTO_IPV6, IPV6_MULTICAST_HOPS, 255}, {IPPROTO_IPV6, IPV6_UNICAST_HOPS, 255},
    {IPPROTO_IPV6, IPV6_MULTICAST_LOOP, 1},
};

// A non-blocking UDP socket of `family` with `options` set in order, bound to `address`.
template <class Address>
Result<base::UniqueFd> open_bound(int family, std::span<const SocketOption> options, const Address& address) {
  base::UniqueFd fd(::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!fd.valid()) return fail(os_error());
  // One refused option fails the whole open, before the port is taken.
  for (const SocketOption& option : options) ZARVI_TRY(set_int(fd.get(), option.level, option.name, option.value));
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail(os_error());
  return fd;
}

Result<base::UniqueFd> open_ipv4() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kMdnsPort);
  // Bound to the wildcard rather than the group, so datagrams sent straight to one of the host's
  // addresses arrive too; receive tells the two apart through to_group.
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  return open_bound(AF_INET, kIpv4Options, address);
}

Result<base::UniqueFd> open_ipv6() {
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(kMdnsPort);
  address.sin6_addr = in6addr_any;
  return open_bound(AF_INET6, kIpv6Options, address);
}

// The octets are already in network order, so they are copied as they stand; a byte swap here
// would reverse the address.
in_addr to_in_addr(const base::IpAddress& address) {
  in_addr out{};
  std::memcpy(&out, address.octets.data(), 4);
  return out;
}

in6_addr to_in6_addr(const base::IpAddress& address) {
  in6_addr out{};
  std::memcpy(&out, address.octets.data(), 16);
  return out;
}

}  // namespace

Result<MdnsSockets> MdnsSockets::open(IpFamilies families) {
  // Starting both as failures lets an unwanted family be treated like one that did not open. These
  // two texts do not reach the caller: the error returned below belongs to a family that was
  // tried, IPv4's when both were.
  Result<base::UniqueFd> ipv4 = fail("IPv4 not wanted");
  Result<base::UniqueFd> ipv6 = fail("IPv6 not wanted");
  if (families != IpFamilies::Ipv6Only) ipv4 = open_ipv4();
  if (families != IpFamilies::Ipv4Only) ipv6 = open_ipv6();
  if (!ipv4 && !ipv6) return fail(families == IpFamilies::Ipv6Only ? ipv6.error() : ipv4.error());
  return MdnsSockets(ipv4 ? std::move(*ipv4) : base::UniqueFd(), ipv6 ? std::move(*ipv6) : base::UniqueFd());
}

void MdnsSockets::join(const std::vector<MdnsInterface>& interfaces) {
  // An interface that went away took its memberships with it: join again if it comes back.
  auto gone = [&](unsigned index) {
    return std::none_of(interfaces.begin(), interfaces.end(), [&](const MdnsInterface& i) { return i.index == index; });
  };
  std::erase_if(joined_ipv4_, gone);
  std::erase_if(joined_ipv6_, gone);
  for (const MdnsInterface& interface : interfaces) {
    // Membership is per socket and interface, so the set of joined indexes keeps repeated calls
    // from asking again. An interface without an IPv4 address is passed over and joined by a later
    // call once it has one.
    if (ipv4_.valid() && !interface.ipv4.empty() && !joined_ipv4_.contains(interface.index)) {
      ip_mreqn request{};
      request.imr_multiaddr = to_in_addr(mdns_group_v4());
      // The interface is named by index, not by one of its addresses, so the join does not depend
      // on which address it holds.
      request.imr_ifindex = static_cast<int>(interface.index);
      // EADDRINUSE means the socket is already a member, which is as good as a fresh join. After
      // any other error the index stays out of the set, so the next call tries again.
      if (::setsockopt(ipv4_.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0 ||
          errno == EADDRINUSE) {
        joined_ipv4_.insert(interface.index);
      }
    }
    if (ipv6_.valid() && !interface.ipv6.empty() && !joined_ipv6_.contains(interface.index)) {
      ipv6_mreq request{};
      request.ipv6mr_multiaddr = to_in6_addr(mdns_group_v6());
      request.ipv6mr_interface = interface.index;
      if (::setsockopt(ipv6_.get(), IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request) == 0 ||
          errno == EADDRINUSE) {
        joined_ipv6_.insert(interface.index);
      }
    }
  }
}

std::optional<IncomingPacket> MdnsSockets::receive(base::IpAddress::Family family) {
  bool v4 = family == base::IpAddress::Family::V4;
  int fd = v4 ? ipv4_.get() : ipv6_.get();
  // A family that was not opened looks like one with nothing waiting.
  if (fd < 0) return std::nullopt;
  IncomingPacket packet;
  // recvmsg writes into existing elements, so the vector takes its full length first and is
  // trimmed to the datagram afterwards.
  packet.bytes.resize(kReceiveBufferLength);
  sockaddr_storage source{};
  iovec buffer{.iov_base = packet.bytes.data(), .iov_len = packet.bytes.size()};
  // The CMSG macros read cmsghdr structures straight from this buffer, so it needs their
  // alignment.
  alignas(cmsghdr) char control[256];
  msghdr message{};
  message.msg_name = &source;
  message.msg_namelen = sizeof source;
  message.msg_iov = &buffer;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // Repeats only after an interrupting signal. Any other error, including an empty queue, returns
  // nothing. A truncated datagram returns a default packet instead, so a caller that reads until
  // nothing is left does not stop early.
  for (;;) {
    ssize_t received = ::recvmsg(fd, &message, 0);
    if (received < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    // A datagram cut to the buffer is dropped whole rather than read half.
    if ((message.msg_flags & MSG_TRUNC) != 0) return IncomingPacket{};
    packet.bytes.resize(static_cast<std::size_t>(received));
    break;
  }
  // The source address alone does not tell where a datagram arrived or what it was sent to; the
  // packet-info message carries both. Without one, the index stays 0 and to_group stays true.
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (v4 && header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      // Copied rather than cast, because CMSG_DATA need not be aligned for the structure.
      std::memcpy(&info, CMSG_DATA(header), sizeof info);
      packet.interface_index = static_cast<unsigned>(info.ipi_ifindex);
      packet.to_group = std::memcmp(&info.ipi_addr, mdns_group_v4().octets.data(), 4) == 0;
    } else if (!v4 && header->cmsg_level == IPPROTO_IPV6 && header->cmsg_type == IPV6_PKTINFO) {
      in6_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(header), sizeof info);
      packet.interface_index = info.ipi6_ifindex;
      packet.to_group = std::memcmp(&info.ipi6_addr, mdns_group_v6().octets.data(), 16) == 0;
    }
  }
  if (v4) {
    // The kernel fills in the address structure of the socket's own family, so the family asked
    // for decides the cast.
    const auto* from = reinterpret_cast<const sockaddr_in*>(&source);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&from->sin_addr);
    packet.source = base::IpAddress::v4(bytes[0], bytes[1], bytes[2], bytes[3]);
    packet.source_port = ntohs(from->sin_port);
  } else {
    const auto* from = reinterpret_cast<const sockaddr_in6*>(&source);
    std::array<std::uint8_t, 16> octets{};
    std::memcpy(octets.data(), &from->sin6_addr, 16);
    packet.source = base::IpAddress::v6(octets);
    packet.source_port = ntohs(from->sin6_port);
  }
  return packet;
}

void MdnsSockets::send(const OutgoingPacket& packet) {
  if (packet.family == base::IpAddress::Family::V4) {
    if (!ipv4_.valid()) return;
    ip_mreqn interface{};
    interface.imr_ifindex = static_cast<int>(packet.interface_index);
    // If the interface cannot be selected the packet is dropped; sending anyway would use
    // whichever interface the previous send had set, with records meant for another link.
    if (::setsockopt(ipv4_.get(), IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) != 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(packet.unicast ? packet.unicast->port : kMdnsPort);
    to.sin_addr = to_in_addr(packet.unicast ? packet.unicast->address : mdns_group_v4());
    (void)::sendto(ipv4_.get(), packet.bytes.data(), packet.bytes.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return;
  }
  if (!ipv6_.valid()) return;
  unsigned index = packet.interface_index;
  if (::setsockopt(ipv6_.get(), IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) != 0) return;
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(packet.unicast ? packet.unicast->port : kMdnsPort);
  to.sin6_addr = to_in6_addr(packet.unicast ? packet.unicast->address : mdns_group_v6());
  // Link-local addresses and ff02::fb exist on every link, so the destination is ambiguous without
  // the interface index.
  to.sin6_scope_id = index;
  (void)::sendto(ipv6_.get(), packet.bytes.data(), packet.bytes.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace zarvi::nearby::mdns
