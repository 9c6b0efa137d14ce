// The HTTP client against a loopback server that answers one connection with scripted bytes.
#include "platform/http/http_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/tcp_listener.h"

namespace zarvi::platform::http {
namespace {

using namespace std::chrono_literals;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// With WaitForClient the connection stays open after the reply, so the client has to find the end
// of the response from its framing; with Close, the end of the stream can cut a response short.
enum class AfterReply { Close, WaitForClient };

// Accepts one connection, reads the request head, writes `reply`, then closes or waits until the
// client has gone.
class ScriptedServer {
 public:
  // Port 0 lets the system pick a free port, which port() can report once the constructor returns.
  // The thread starts last because serve() uses listener_ at once.
  ScriptedServer(std::string reply, AfterReply after) {
    auto listener = net::TcpListener::bind(net::ListenOn::Loopback, 0);
    if (!listener) throw std::runtime_error(listener.error());
    listener_.emplace(std::move(*listener));
    thread_ = std::jthread([this, reply = std::move(reply), after] { serve(reply, after); });
  }
  // Runs before the members are destroyed. The destructor of thread_ joins, and serve() may still
  // be sitting in accept() when no client ever came, so the listener has to be stopped first.
  ~ScriptedServer() { listener_->stop(); }

  [[nodiscard]] std::uint16_t port() const { return listener_->port(); }
  [[nodiscard]] bool accepted() const { return accepted_; }

 private:
  void serve(const std::string& reply, AfterReply after) {
    auto stream = listener_->accept();
    if (!stream) return;
    accepted_ = true;
    std::string head;
    char buffer[4096];
    // The blank line may arrive split over two reads, so the search covers all that was gathered,
    // not just the last buffer. A client that leaves early ends the thread without a reply.
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(stream->fd(), buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    if (!stream->write_all(reply, net::deadline_after(30s))) return;
    if (after == AfterReply::Close) {
      stream->shutdown_both();
      return;
    }
    // Reads and discards until the client closes (0) or the connection fails (-1).
    while (::recv(stream->fd(), buffer, sizeof buffer, 0) > 0) {
    }
  }

  std::optional<net::TcpListener> listener_;
  // Set on the server's thread and read on the test's, hence atomic.
  std::atomic<bool> accepted_ = false;
  // Declared last, so it is destroyed and joined first, while the listener and the flag it uses
  // still exist.
  std::jthread thread_;
};

// An empty head means that the head handler was never called. The body keeps the chunks handed
// over before a failure, so it can be non-empty even when sent holds an error.
struct Outcome {
  std::optional<ResponseHead> head;
  std::string body;
  std::expected<void, SendFailure> sent;
};

HttpClient client_for(std::uint16_t port, std::string host = "127.0.0.1") {
  auto client = HttpClient::create(ClientOptions{
      .user_agent = "test",
      .time_limit = 60s,
      .schemes = AllowedSchemes::HttpAndHttps,
      .resolution = NameResolution::PinnedOnly,
      .pins = {Pin{.host = std::move(host), .port = port, .addresses = {base::IpAddress::v4(127, 0, 0, 1)}}},
  });
  if (!client) throw std::runtime_error(client.error());
  return std::move(*client);
}

// Sends one request without a body and records what the handlers see. The chunk is appended before
// the size is compared, so the chunk that triggers Stop is kept: with stop_after 1, a first chunk
// "abc" gives 3 >= 1 and the body stays "abc". The default SIZE_MAX never stops a transfer here.
Outcome fetch(const HttpClient& client, const std::string& url, std::string method = "GET",
              BodyDecision decision = BodyDecision::Read, std::size_t stop_after = SIZE_MAX) {
  Outcome outcome;
  outcome.sent = client.send(
      Request{.method = std::move(method), .url = url, .headers = {}, .body = {}},
      [&](const ResponseHead& head) {
        outcome.head = head;
        return decision;
      },
      [&](std::string_view chunk) {
        outcome.body.append(chunk);
        return outcome.body.size() >= stop_after ? ChunkDecision::Stop : ChunkDecision::More;
      });
  return outcome;
}

std::string url_of(const ScriptedServer& server, const std::string& host = "127.0.0.1") {
  return "http://" + host + ":" + std::to_string(server.port()) + "/";
}

struct ResponseCase {
  const char* name;
  std::string reply;
  std::uint16_t status;
  Pairs headers;
  std::optional<std::uint64_t> content_length;
  std::string body;
};

// gtest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }

class HttpClientResponse : public ::testing::TestWithParam<ResponseCase> {};

// The server does not close first, so a client that missed the end of the body would hang until
// its time limit of 60 seconds. Header names are expected in lower case, whatever the reply used.
TEST_P(HttpClientResponse, DeliversTheFinalHeadThenTheBodyAsSent) {
  const ResponseCase& c = GetParam();
  ScriptedServer server(c.reply, AfterReply::WaitForClient);
  const Outcome outcome = fetch(client_for(server.port()), url_of(server));
  ASSERT_TRUE(outcome.sent) << outcome.sent.error().detail;
  ASSERT_TRUE(outcome.head);
  EXPECT_EQ(outcome.head->status, c.status);
  EXPECT_EQ(outcome.head->headers.entries(), c.headers);
  EXPECT_EQ(outcome.head->content_length, c.content_length);
  EXPECT_EQ(outcome.body, c.body);
}

// The first case expects neither interim block nor the Link header of the 103. In the chunked one,
// chunks of 3 and 2 bytes join to "abcde", the trailer T stays out of the headers, and there is no
// length to report. The 204 reports a length of 0 although it has no such header.
INSTANTIATE_TEST_SUITE_P(
    Replies, HttpClientResponse,
    ::testing::Values(
        ResponseCase{"InterimBlocksAreSkipped",
                     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
                     "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nX: 1\r\n\r\nabc",
                     200, {{"content-length", "3"}, {"x", "1"}}, 3, "abc"},
        ResponseCase{"ChunkedWithTrailers",
                     "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\nT: x\r\n\r\n",
                     201, {{"transfer-encoding", "chunked"}}, std::nullopt, "abcde"},
        ResponseCase{"ContentCodingIsNotUndone",
                     "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 7\r\n\r\nnotgzip",
                     200, {{"content-encoding", "gzip"}, {"content-length", "7"}}, 7, "notgzip"},
        ResponseCase{"RedirectIsNotFollowed",
                     "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n",
                     302, {{"location", "/elsewhere"}, {"content-length", "0"}}, 0, ""},
        ResponseCase{"NoContentHasNoBody", "HTTP/1.1 204 No Content\r\n\r\n", 204, {}, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply announces 100 bytes that never come while the connection stays open; waiting for them
// would run into the time limit. The reported length is 0, the body to expect, not the header's
// 100.
TEST(HttpClient, HeadWaitsForNoBody) {
  ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", AfterReply::WaitForClient);
  const Outcome outcome = fetch(client_for(server.port()), url_of(server), "HEAD");
  ASSERT_TRUE(outcome.sent) << outcome.sent.error().detail;
  EXPECT_EQ(outcome.head->content_length, 0U);
}

struct FailureCase {
  const char* name;
  std::string reply;
  BodyDecision decision;
  std::size_t stop_after;
  std::optional<FailureStage> stage;  // absent: success
  std::string body;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class HttpClientStages : public ::testing::TestWithParam<FailureCase> {};

// The body is compared on failure as well, since bytes delivered before the break must not be
// lost.
TEST_P(HttpClientStages, TellsWhereTheTransferEnded) {
  const FailureCase& c = GetParam();
  ScriptedServer server(c.reply, AfterReply::Close);
  const Outcome outcome = fetch(client_for(server.port()), url_of(server), "GET", c.decision, c.stop_after);
  if (c.stage) {
    ASSERT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.sent.error().stage, *c.stage) << outcome.sent.error().detail;
  } else {
    EXPECT_TRUE(outcome.sent) << outcome.sent.error().detail;
  }
  EXPECT_EQ(outcome.body, c.body);
}

// BodyCutShort promises 10 bytes, sends 3 and closes: an error during the body, with "abc"
// delivered. BodyDropped gets the same bytes but succeeds with an empty body, because the head
// handler declined the body and the missing 7 bytes no longer matter.
INSTANTIATE_TEST_SUITE_P(
    Stages, HttpClientStages,
    ::testing::Values(
        FailureCase{"NothingAnswered", "", BodyDecision::Read, SIZE_MAX, FailureStage::BeforeHead, ""},
        FailureCase{"HeadCutShort", "HTTP/1.1 200 OK\r\nContent-Le", BodyDecision::Read, SIZE_MAX,
                    FailureStage::BeforeHead, ""},
        FailureCase{"BodyCutShort", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", BodyDecision::Read, SIZE_MAX,
                    FailureStage::DuringBody, "abc"},
        FailureCase{"StoppedByTheChunkHandler", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", BodyDecision::Read,
                    1, FailureStage::StoppedByCaller, "abc"},
        FailureCase{"BodyDropped", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", BodyDecision::Drop, SIZE_MAX,
                    std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A head of `lines` header lines as a hostile server floods one: Content-Length: 0, then lines
// "a:" ended by a bare line feed, which keeps 100,000 of them within libcurl's own limit of one head.
std::string head_of_lines(std::size_t lines) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n";
  // Starts at 1 because Content-Length is already the first line: for 1,000 lines the loop adds
  // 999. The status line is not counted.
  for (std::size_t i = 1; i < lines; ++i) head += "a:\n";
  return head + "\r\n";
}

TEST(HttpClient, AHeadOfMoreThanAThousandLinesIsRefusedBeforeItIsHandedOut) {
  struct Case {
    std::size_t lines;
    bool handed_out;
  };
  // The first two cases sit on either side of the limit: 1,000 lines pass and 1,001 do not.
  const Case cases[] = {{1'000, true}, {1'001, false}, {100'000, false}};
  for (const Case& c : cases) {
    ScriptedServer server(head_of_lines(c.lines), AfterReply::Close);
    const Outcome outcome = fetch(client_for(server.port()), url_of(server));
    if (c.handed_out) {
      ASSERT_TRUE(outcome.sent) << c.lines << ": " << outcome.sent.error().detail;
      ASSERT_TRUE(outcome.head) << c.lines;
      // Repeated names are not merged: the 999 "a" lines and Content-Length make 1,000 entries.
      EXPECT_EQ(outcome.head->headers.size(), c.lines);
      EXPECT_EQ(outcome.head->content_length, 0U);
      continue;
    }
    EXPECT_FALSE(outcome.head) << c.lines;
    EXPECT_FALSE(outcome.sent) << c.lines;
    // EXPECT_FALSE does not end the test, and error() may not be called on a result that holds a
    // value.
    if (outcome.sent) continue;
    EXPECT_EQ(outcome.sent.error().stage, FailureStage::BeforeHead) << c.lines;
    EXPECT_EQ(outcome.sent.error().detail, "Response head has more than 1000 header lines") << c.lines;
  }
}

TEST(HttpClient, APinnedNameConnectsToItsAddressWithoutResolution) {
  // .invalid never resolves: an answer can only come through the pin.
  ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", AfterReply::WaitForClient);
  const Outcome outcome = fetch(client_for(server.port(), "pinned.invalid"), url_of(server, "pinned.invalid"));
  EXPECT_TRUE(outcome.sent) << outcome.sent.error().detail;
}

TEST(HttpClient, RefusesWhatItMayNotReach) {
  ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", AfterReply::Close);
  const HttpClient pinned = client_for(server.port(), "pinned.invalid");
  // Has the same pins as the other client, so the http URL it gets below can only fail on its
  // scheme.
  auto https_only = HttpClient::create(ClientOptions{
      .user_agent = "test", .time_limit = 60s, .schemes = AllowedSchemes::HttpsOnly,
      .resolution = NameResolution::PinnedOnly, .pins = pinned.options().pins});
  ASSERT_TRUE(https_only);
  // Flipping the lowest bit always gives a different port, 40001 becoming 40000, so the pin's name
  // matches but its port does not.
  const std::vector<std::pair<const HttpClient*, std::string>> refused = {
      {&pinned, url_of(server, "other.invalid")},                                       // no pin
      {&pinned, "http://pinned.invalid:" + std::to_string(server.port() ^ 1) + "/"},   // pin of another port
      {&*https_only, url_of(server, "pinned.invalid")},                                // scheme
  };
  for (const auto& [client, url] : refused) {
    const Outcome outcome = fetch(*client, url);
    ASSERT_FALSE(outcome.sent) << url;
    EXPECT_EQ(outcome.sent.error().stage, FailureStage::BeforeHead) << url;
  }
  // A refusal must come before any connection; an error after connecting would have set this flag.
  EXPECT_FALSE(server.accepted());
}

TEST(HttpClient, MalformedPinsAreRefusedAtCreation) {
  // In order: no host, no address, a colon inside the host, and an IP address pinned to a
  // different one. Pinning an address to itself is accepted, as client_for does with 127.0.0.1.
  for (const Pin& pin : {Pin{.host = "", .port = 1, .addresses = {base::IpAddress::v4(1, 2, 3, 4)}},
                         Pin{.host = "a.test", .port = 1, .addresses = {}},
                         Pin{.host = "a:b", .port = 1, .addresses = {base::IpAddress::v4(1, 2, 3, 4)}},
                         Pin{.host = "1.2.3.4", .port = 1, .addresses = {base::IpAddress::v4(1, 2, 3, 5)}}}) {
    EXPECT_FALSE(HttpClient::create(ClientOptions{.user_agent = "t", .pins = {pin}})) << pin.host;
  }
}

// The head handler runs in the middle of a transfer, yet its exception has to reach the caller of
// send() with its type intact, not turned into a SendFailure.
TEST(HttpClient, WhatAHandlerThrowsComesOutOfSend) {
  ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", AfterReply::WaitForClient);
  const HttpClient client = client_for(server.port());
  EXPECT_THROW(static_cast<void>(client.send(
                   Request{.method = "GET", .url = url_of(server), .headers = {}, .body = {}},
                   [](const ResponseHead&) -> BodyDecision { throw std::length_error("from the handler"); },
                   [](std::string_view) { return ChunkDecision::More; })),
               std::length_error);
}

}  // namespace
}  // namespace zarvi::platform::http
