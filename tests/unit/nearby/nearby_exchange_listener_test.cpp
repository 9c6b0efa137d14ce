// Which source addresses the exchange listener serves, at the edges of each network.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

#include "nearby/nearby_exchange_listener.h"

namespace zarvi::nearby {
namespace {

bool served(const std::string& address) {
  sockaddr_storage storage{};
  if (address.find(':') != std::string::npos) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    v6.sin6_family = AF_INET6;
    EXPECT_EQ(::inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr), 1);
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
    v4.sin_family = AF_INET;
    EXPECT_EQ(::inet_pton(AF_INET, address.c_str(), &v4.sin_addr), 1);
  }
  return is_exchange_source(reinterpret_cast<const sockaddr*>(&storage));
}

TEST(NearbyExchangeSource, PrivateLoopbackAndLinkLocalIpv4Only) {
  struct Case {
    std::string address;
    bool served;
  };
  const Case cases[] = {
      {"10.0.0.0", true},        {"10.255.255.255", true},  {"9.255.255.255", false},  {"11.0.0.0", false},
      {"127.0.0.1", true},       {"127.255.255.255", true}, {"128.0.0.0", false},      {"126.255.255.255", false},
      {"169.254.0.1", true},     {"169.254.255.255", true}, {"169.253.255.255", false}, {"169.255.0.0", false},
      {"172.16.0.0", true},      {"172.31.255.255", true},  {"172.15.255.255", false}, {"172.32.0.0", false},
      {"192.168.0.0", true},     {"192.168.255.255", true}, {"192.167.255.255", false}, {"192.169.0.0", false},
      {"198.20.0.10", false},    {"100.64.0.1", false},     {"0.0.0.0", false},        {"255.255.255.255", false},
      {"::1", false},            {"fd00::5", false},        {"::ffff:10.0.0.5", false},
  };
  for (const Case& c : cases) EXPECT_EQ(served(c.address), c.served) << c.address;
  // A missing address counts as one that is not served.
  EXPECT_FALSE(is_exchange_source(nullptr));
}

}  // namespace
}  // namespace zarvi::nearby
