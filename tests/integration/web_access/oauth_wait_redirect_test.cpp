// The redirect wait with real TCP clients on loopback: what completes it, what it answers, and
// which connections it drops unanswered while it goes on.
#include "web_access/oauth_wait_redirect.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <future>
#include <memory>
#include <string>
#include <utility>

#include "integration/web_access/oauth_test_client.h"
#include "web_access/oauth_reply.h"

namespace zarvi::web_access {
namespace {

using testing::connect_loopback;
using testing::connection_refused;
using testing::exchange;
using testing::read_to_end;
using testing::send_text;

// A wait on a listener of its own, run as the command runs it: the wait owns the listener.
class RunningWait {
 public:
  explicit RunningWait(std::uint64_t timeout_ms) {
    auto listener = OauthListener::bind(0);
    if (!listener) throw std::runtime_error(listener.error());
    port_ = (*listener)->port();
    outcome_ = std::async(std::launch::async, [listener = std::move(*listener), timeout_ms]() mutable {
      const std::shared_ptr<OauthListener> owned = std::move(listener);
      return oauth_wait_redirect(*owned, timeout_ms);
    });
  }

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] Result<std::string> outcome() { return outcome_.get(); }

 private:
  std::uint16_t port_ = 0;
  std::future<Result<std::string>> outcome_;
};

const std::string kBrowserHeaders =
    " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\nAccept: text/html\r\n\r\n";

TEST(OauthWaitRedirect, FirstTargetWithQueryCompletesTheWaitWithTheSignedInPage) {
  RunningWait wait(60'000);
  const auto reply = exchange(wait.port(), "GET /callback?code=a%20b&state=s%2F1?x" + kBrowserHeaders);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, oauth_signed_in_reply());
  const Result<std::string> query = wait.outcome();
  ASSERT_TRUE(query.has_value()) << query.error();
  EXPECT_EQ(*query, "code=a%20b&state=s%2F1?x");
  // One redirect per listener: the port is closed once the wait ends.
  EXPECT_TRUE(connection_refused(wait.port()));
}

TEST(OauthWaitRedirect, EmptyQueryAndEndOfStreamWithoutLineFeedComplete) {
  struct Case {
    const char* request;
    const char* query;
  };
  const Case cases[] = {{"GET /? HTTP/1.1\r\n\r\n", ""}, {"GET /?eof", "eof"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    RunningWait wait(60'000);
    base::UniqueFd client = connect_loopback(wait.port());
    ASSERT_TRUE(client.valid());
    send_text(client.get(), c.request);
    ::shutdown(client.get(), SHUT_WR);
    EXPECT_EQ(read_to_end(client.get()), oauth_signed_in_reply());
    EXPECT_EQ(wait.outcome(), c.query);
  }
}

TEST(OauthWaitRedirect, OtherConnectionsGetA404OrNothingWhileTheWaitGoesOn) {
  const std::string not_found = oauth_not_found_reply();
  // 8,192 bytes before the line feed are still a request line; one more is not.
  const std::string longest_target = "/" + std::string(8192 - 4 - 2 - 1, 'a');
  const std::string longest = "GET " + longest_target + "?x\n";
  const std::string too_long = "GET " + longest_target + "a?x\n";
  ASSERT_EQ(longest.size(), 8192u + 1);
  struct Case {
    std::string request;
    std::string reply;
  };
  const Case cases[] = {
      {"GET /favicon.ico" + kBrowserHeaders, not_found},
      {"GET /" + kBrowserHeaders, not_found},
      {"GET\r\n\r\n", ""},
      {"\r\n", ""},
      {"", ""},
      {"GET /\xFF?code=1" + kBrowserHeaders, ""},
      {too_long, ""},
  };
  RunningWait wait(60'000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 40));
    base::UniqueFd client = connect_loopback(wait.port());
    ASSERT_TRUE(client.valid());
    send_text(client.get(), c.request);
    ::shutdown(client.get(), SHUT_WR);
    EXPECT_EQ(read_to_end(client.get()), c.reply);
  }
  EXPECT_EQ(exchange(wait.port(), longest), oauth_signed_in_reply());
  EXPECT_EQ(wait.outcome(), "x");
}

TEST(OauthWaitRedirect, SilentClientIsDroppedUnansweredAndTheNextOneServed) {
  RunningWait wait(60'000);
  base::UniqueFd silent = connect_loopback(wait.port());
  ASSERT_TRUE(silent.valid());
  // Half a line, then nothing: the 2 s from the accept run out before the line feed.
  base::UniqueFd trickling = connect_loopback(wait.port());
  ASSERT_TRUE(trickling.valid());
  send_text(trickling.get(), "GET /?never");
  // Served one at a time: this one is read only once the two before it are dropped.
  EXPECT_EQ(exchange(wait.port(), "GET /cb?code=after" + kBrowserHeaders), oauth_signed_in_reply());
  EXPECT_EQ(read_to_end(silent.get()), "");
  EXPECT_EQ(read_to_end(trickling.get()), "");
  EXPECT_EQ(wait.outcome(), "code=after");
}

TEST(OauthWaitRedirect, TimesOutAtTheClampedLimitAndClosesThePort) {
  RunningWait wait(0);  // taken as 1 s
  EXPECT_EQ(exchange(wait.port(), "GET /favicon.ico" + kBrowserHeaders), oauth_not_found_reply());
  EXPECT_EQ(wait.outcome(), fail(std::string(kSignInTimedOut)));
  EXPECT_TRUE(connection_refused(wait.port()));
}

}  // namespace
}  // namespace zarvi::web_access
