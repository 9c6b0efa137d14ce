/*
 * Checks how HTTP-like requests become command calls, and how they fetch answers that were parked.
 * Tokens come first: generated ones must be well formed, and a request without the right one gets
 * 403 whatever else is wrong with it. After that the method, the percent-encoded name in the path
 * and the body are judged, each with its own status or message. The content type decides whether
 * the body becomes parsed JSON or stays as bytes.
 */
#include "shell/ipc_request.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zarvi::shell {
namespace {

const IpcToken kToken = IpcToken::from_text("0123456789abcdef0123456789abcdef");

// Builds a POST with a JSON content type added after the given headers. The headers are taken by
// value, so the push does not touch the caller's list, and the body is an empty object unless a
// case needs another.
IpcRequest json_call(std::string_view path, Headers headers, std::string_view body = "{}") {
  headers.push_back({"content-type", "application/json"});
  return {.method = "POST", .path = path, .headers = std::move(headers), .body = Bytes(body.begin(), body.end())};
}

TEST(IpcTokenTest, GeneratedTokensAreDistinctHex) {
  // Collects the token texts so that a repeat shows as a smaller set: eight rounds have to leave
  // eight entries.
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    const Result<IpcToken> token = IpcToken::generate();
    ASSERT_TRUE(token.has_value()) << token.error();
    EXPECT_EQ(token->text().size(), 32u);
    // npos means no character outside the lower-case hex digits was found. Upper case would fail
    // here, and a token in upper case is refused when a call is read.
    EXPECT_EQ(token->text().find_first_not_of("0123456789abcdef"), std::string_view::npos);
    EXPECT_TRUE(token->matches(token->text()));
    seen.emplace(token->text());
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(IpcRequestTest, CallsWithoutTheRightTokenAreRefusedBeforeAnythingElse) {
  struct Case {
    const char* name;
    Headers headers;
  };
  // The given token must equal the right one in full and sit under the exact header name. The
  // 16-character prefix and the 33-character extension guard against a comparison that stops at
  // the shorter length.
  const Case cases[] = {
      {"no token", {}},
      {"empty token", {{"zarvi-ipc-token", ""}}},
      {"other token", {{"zarvi-ipc-token", "ffffffffffffffffffffffffffffffff"}}},
      {"token prefix", {{"zarvi-ipc-token", "0123456789abcdef"}}},
      {"token with more after it", {{"zarvi-ipc-token", "0123456789abcdef0123456789abcdef0"}}},
      {"upper-case token", {{"zarvi-ipc-token", "0123456789ABCDEF0123456789ABCDEF"}}},
      {"token under another header", {{"x-zarvi-ipc-token", "0123456789abcdef0123456789abcdef"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Even a GET with a broken name and body is refused for the token first.
    IpcRequest request{.method = "GET", .path = "/__zarvi/ipc/%zz", .headers = c.headers, .body = {'{'}};
    // The request is moved in, but its headers were copied from the case, so the table itself
    // stays intact.
    const auto call = read_ipc_call(std::move(request), kToken);
    ASSERT_FALSE(call.has_value());
    EXPECT_EQ(call.error().status, 403);
    EXPECT_EQ(call.error().message, "command call refused: no valid token");
  }
}

TEST(IpcRequestTest, TokenedRequestsThatAreNoCallAreRefused) {
  struct Case {
    const char* name;
    IpcRequest request;
    int status;
    std::string message;
  };
  // The right token goes into each case below, so the refusal comes from the fault the case is
  // named after and not from the token.
  const Header token{"zarvi-ipc-token", std::string(kToken.text())};
  // Not const, because the loop moves each request out of its case. In the name "a%zzb" the two
  // characters after the percent sign are not hex digits, and "a%4" ends after one digit; both
  // fail like an empty name.
  Case cases[] = {
      {"GET", {.method = "GET", .path = "/__zarvi/ipc/echo", .headers = {token}, .body = {}}, 405,
       "command calls must be POST requests"},
      {"no name", json_call("/__zarvi/ipc/", {token}), 400, "command call without a valid command name"},
      {"bad escape", json_call("/__zarvi/ipc/a%zzb", {token}), 400, "command call without a valid command name"},
      {"cut escape", json_call("/__zarvi/ipc/a%4", {token}), 400, "command call without a valid command name"},
      {"broken JSON", json_call("/__zarvi/ipc/echo", {token}, "{\"a\":"), 400,
       "the arguments of command echo are not valid JSON"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto call = read_ipc_call(std::move(c.request), kToken);
    ASSERT_FALSE(call.has_value());
    EXPECT_EQ(call.error().status, c.status);
    EXPECT_EQ(call.error().message, c.message);
  }
}

TEST(IpcRequestTest, NamesArePercentDecoded) {
  const Header token{"zarvi-ipc-token", std::string(kToken.text())};
  // Hex digits count in either case, so "%3A" and "%3a" both give a colon. "%20" becomes a
  // trailing space that is kept, and "%C3%A9" becomes two bytes, the UTF-8 form of one letter.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/__zarvi/ipc/desktop_poll_events", "desktop_poll_events"},
      {"/__zarvi/ipc/plugin%3Afs%7Cread_file", "plugin:fs|read_file"},
      {"/__zarvi/ipc/plugin%3afs%7cread_file", "plugin:fs|read_file"},
      {"/__zarvi/ipc/nope%20", "nope "},
      {"/__zarvi/ipc/caf%C3%A9", "caf\xC3\xA9"},
  };
  for (const auto& [path, name] : cases) {
    SCOPED_TRACE(std::string(path));
    const auto call = read_ipc_call(json_call(path, {token}), kToken);
    ASSERT_TRUE(call.has_value()) << call.error().message;
    EXPECT_EQ(call->command, name);
  }
}

TEST(IpcRequestTest, JsonBodiesAreParsedAndOtherBodiesStayRawWithTheirHeaders) {
  const Header token{"zarvi-ipc-token", std::string(kToken.text())};

  // The content type is recognised despite its capitals and the charset parameter after the
  // semicolon, so this body is parsed.
  const auto json = read_ipc_call(
      {.method = "POST",
       .path = "/__zarvi/ipc/remote_fetch",
       .headers = {{"content-type", "Application/JSON; charset=utf-8"}, token},
       .body = Bytes{'{', '"', 'n', '"', ':', '[', '1', ']', '}'}},
      kToken);
  ASSERT_TRUE(json.has_value()) << json.error().message;
  ASSERT_TRUE(std::holds_alternative<nlohmann::json>(json->payload));
  EXPECT_EQ(std::get<nlohmann::json>(json->payload), nlohmann::json::parse(R"({"n":[1]})"));

  // Includes a zero byte, 0xff and an opening brace, so treating the body as text or as JSON would
  // change it or fail.
  const Bytes file{0, 1, 2, 0xff, '{'};
  const auto raw = read_ipc_call({.method = "POST",
                                  .path = "/__zarvi/ipc/reword_put_file",
                                  .headers = {{"content-type", "application/octet-stream"},
                                              token,
                                              {"x-file", "model.onnx"},
                                              {"user-agent", "Mozilla/5.0"},
                                              {"referer", "zarvi-app://localhost/index.html"},
                                              {"accept", "*/*"}},
                                  .body = file},
                                 kToken);
  ASSERT_TRUE(raw.has_value()) << raw.error().message;
  ASSERT_TRUE(std::holds_alternative<Bytes>(raw->payload));
  EXPECT_EQ(std::get<Bytes>(raw->payload), file);
  // The token stays with the shell; what the browser added is not the page's.
  ASSERT_EQ(raw->headers.size(), 2u);
  // The kept headers stay in the order they were sent, so the positions can be checked directly.
  // Unlike a JSON call, this one needs its content type passed on as given.
  EXPECT_EQ(raw->headers[0].name, "content-type");
  EXPECT_EQ(raw->headers[1].name, "x-file");
  EXPECT_EQ(raw->headers[1].value, "model.onnx");
}

TEST(IpcRequestTest, FetchesOfParkedAnswersNeedTheTokenAndAPost) {
  const Header token{"zarvi-ipc-token", std::string(kToken.text())};
  struct Case {
    const char* name;
    IpcRequest request;
    std::expected<std::string, int> expected;  // the id, or the refusal's status
  };
  // The first three cases each differ from the accepted one in a single respect: the token, the
  // method or the path. Their statuses 403, 405 and 404 therefore show which check refused them.
  const Case cases[] = {
      {"no token", {.method = "POST", .path = "/__zarvi/ipc-answer/ab", .headers = {}, .body = {}},
       std::unexpected(403)},
      {"GET", {.method = "GET", .path = "/__zarvi/ipc-answer/ab", .headers = {token}, .body = {}},
       std::unexpected(405)},
      {"command path", {.method = "POST", .path = "/__zarvi/ipc/ab", .headers = {token}, .body = {}},
       std::unexpected(404)},
      {"answer", {.method = "POST", .path = "/__zarvi/ipc-answer/ab", .headers = {token}, .body = {}}, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = read_ipc_answer_fetch(c.request, kToken);
    if (c.expected) {
      // Comparing an expected with a plain value is true only when it holds that value, so a
      // refusal fails here without being dereferenced.
      EXPECT_EQ(id, *c.expected);
    } else {
      ASSERT_FALSE(id.has_value());
      EXPECT_EQ(id.error().status, c.expected.error());
    }
  }
}

}  // namespace
}  // namespace zarvi::shell
