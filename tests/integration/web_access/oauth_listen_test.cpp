// The listener table over real loopback sockets: which port a listen binds, what it closes, and
// what a wait may take out of it.
#include "web_access/oauth_listen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "integration/web_access/oauth_test_client.h"

namespace zarvi::web_access {
namespace {

using Ports = std::optional<std::vector<std::uint16_t>>;
using testing::connection_refused;

std::uint16_t listen_or_fail(OauthListeners& table, const Ports& ports) {
  const Result<std::uint16_t> port = oauth_listen(table, ports);
  EXPECT_TRUE(port.has_value()) << port.error();
  return port.value_or(0);
}

// A port that was free a moment ago: bound by the system, then released.
std::uint16_t released_port() {
  auto listener = OauthListener::bind(0);
  EXPECT_TRUE(listener.has_value());
  return (*listener)->port();
}

TEST(OauthListen, BindsTheFirstPortOfTheListThatIsFreeOrOneTheSystemPicks) {
  OauthListeners table;
  // Held as a running wait holds its listener: outside the table, so its port stays busy.
  const std::uint16_t busy_port = listen_or_fail(table, std::nullopt);
  const auto busy = oauth_take_listener(table, busy_port);
  ASSERT_TRUE(busy.has_value());
  const std::uint16_t free_port = released_port();

  struct Case {
    const char* name;
    Ports ports;
    std::optional<std::uint16_t> bound;  // absent: a port the system picks
  };
  const Case cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"empty", std::vector<std::uint16_t>{}, std::nullopt},
      {"zero", std::vector<std::uint16_t>{0}, std::nullopt},
      {"busy then zero", std::vector<std::uint16_t>{busy_port, 0}, std::nullopt},
      {"free", std::vector<std::uint16_t>{free_port}, free_port},
      {"busy then free", std::vector<std::uint16_t>{busy_port, free_port, 0}, free_port},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint16_t port = listen_or_fail(table, c.ports);
    EXPECT_NE(port, 0);
    EXPECT_NE(port, busy_port);
    if (c.bound) {
      EXPECT_EQ(port, *c.bound);
    }
    EXPECT_FALSE(connection_refused(port));
    // Recorded under the port it answered.
    EXPECT_TRUE(oauth_take_listener(table, port).has_value());
  }
}

TEST(OauthListen, ReportsEveryPortOfTheListWhenNoneBinds) {
  OauthListeners table;
  const std::uint16_t a = listen_or_fail(table, std::nullopt);
  auto held_a = oauth_take_listener(table, a);
  const std::uint16_t b = listen_or_fail(table, std::nullopt);
  auto held_b = oauth_take_listener(table, b);
  ASSERT_TRUE(held_a && held_b);

  const Result<std::uint16_t> port = oauth_listen(table, std::vector<std::uint16_t>{a, b, a});
  ASSERT_FALSE(port.has_value());
  EXPECT_EQ(port.error(), "ports " + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(a) +
                              " are all in use");
  EXPECT_EQ(oauth_take_listener(table, a).error(), kNoListenerOnPort);
}

TEST(OauthListen, ClosesEveryListenerNoWaitHasTakenBeforeItBinds) {
  OauthListeners table;
  const std::uint16_t first = listen_or_fail(table, std::nullopt);
  // The first listener is gone before the bind, so the same list gets the same port back.
  EXPECT_EQ(listen_or_fail(table, std::vector<std::uint16_t>{first}), first);

  const std::uint16_t other = listen_or_fail(table, std::nullopt);
  EXPECT_NE(other, first);
  EXPECT_TRUE(connection_refused(first));
  EXPECT_EQ(oauth_take_listener(table, first).error(), kNoListenerOnPort);

  // A listener that a wait holds is out of the table and outlives later listens.
  auto held = oauth_take_listener(table, other);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(oauth_take_listener(table, other).error(), kNoListenerOnPort);
  (void)listen_or_fail(table, std::nullopt);
  EXPECT_FALSE(connection_refused(other));
  held->reset();
  EXPECT_TRUE(connection_refused(other));
}

TEST(OauthListen, PoisonedTableFailsBothOperations) {
  OauthListeners table;
  const std::uint16_t port = listen_or_fail(table, std::nullopt);
  try {
    auto guard = table.listeners.lock("");
    throw std::runtime_error("a holder fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(oauth_listen(table, std::nullopt).error(), kListenerTablePoisoned);
  EXPECT_EQ(oauth_take_listener(table, port).error(), kListenerTablePoisoned);
}

}  // namespace
}  // namespace zarvi::web_access
