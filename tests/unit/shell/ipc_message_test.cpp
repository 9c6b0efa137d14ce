/*
 * Feeds text messages to read_ipc_message and checks which are refused, in what words, and what a
 * good one turns into. A message is the token, the command name as JSON, the headers as JSON and
 * the arguments as JSON, joined by newlines. The token is judged before the rest, so a wrong one
 * hides any other mistake. The last test covers the opposite direction, where a leading character
 * tells what a reply carries.
 */
#include "shell/ipc_message.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvi::shell {
namespace {

using nlohmann::json;

const IpcToken kToken = IpcToken::from_text("0123456789abcdef0123456789abcdef");
// Copied from kToken, so it has to be defined after it: globals in one source file are initialised
// in order of definition.
const std::string kGood(kToken.text());

// Joins the four parts without checking or escaping them, which lets the cases build broken
// messages. An empty part still leaves its newline, so the later parts keep their places.
std::string message(std::string_view token, std::string_view name_json, std::string_view headers_json,
                    std::string_view args_json) {
  return std::string(token) + "\n" + std::string(name_json) + "\n" + std::string(headers_json) + "\n" +
         std::string(args_json);
}

TEST(IpcMessageTest, MessagesWithoutTheRightTokenAreRefusedBeforeAnythingElse) {
  // The near misses show that the token must match in full: a 16-character prefix, one character
  // too many, other letter case and a leading space are each refused with the same message.
  const std::pair<const char*, std::string> cases[] = {
      {"nothing", ""},
      {"no token", message("", R"("echo")", "", "{}")},
      {"other token", message("ffffffffffffffffffffffffffffffff", R"("echo")", "", "{}")},
      {"token prefix", message("0123456789abcdef", R"("echo")", "", "{}")},
      {"token with more after it", message(kGood + "0", R"("echo")", "", "{}")},
      {"upper-case token", message("0123456789ABCDEF0123456789ABCDEF", R"("echo")", "", "{}")},
      {"token after a space", message(" " + kGood, R"("echo")", "", "{}")},
      // Even without a name and with broken arguments the token is what is refused.
      {"broken all through", message("x", "", "[", "{")},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const auto call = read_ipc_message(text, kToken);
    ASSERT_FALSE(call.has_value());
    EXPECT_EQ(call.error().message, "command call refused: no valid token");
  }
}

TEST(IpcMessageTest, TokenedMessagesThatAreNoCallAreRefusedInTheFetchRoutesWords) {
  // The name has to be a non-empty JSON string: bare echo is not JSON, and 42 is JSON but not a
  // string. Once the name is known, the later refusals quote it. Headers come as a flat list of
  // names and values, so an odd count or a value that is a number is refused.
  const std::pair<std::string, std::string> cases[] = {
      {kGood, "command call without a valid command name"},
      {message(kGood, "", "", "{}"), "command call without a valid command name"},
      {message(kGood, R"("")", "", "{}"), "command call without a valid command name"},
      {message(kGood, "echo", "", "{}"), "command call without a valid command name"},
      {message(kGood, "42", "", "{}"), "command call without a valid command name"},
      {message(kGood, R"("echo")", "", R"({"a":)"), "the arguments of command echo are not valid JSON"},
      // JSON.stringify of a function gives no text at all; the fetch route then sends no body.
      {message(kGood, R"("echo")", "", ""), "the arguments of command echo are not valid JSON"},
      {kGood + "\n\"echo\"", "the arguments of command echo are not valid JSON"},
      {message(kGood, R"("echo")", R"(["x-file"])", "{}"), "the headers of command echo are not valid"},
      {message(kGood, R"("echo")", R"(["x-file", 1])", "{}"), "the headers of command echo are not valid"},
  };
  for (const auto& [text, refusal] : cases) {
    SCOPED_TRACE(text);
    const auto call = read_ipc_message(text, kToken);
    ASSERT_FALSE(call.has_value());
    EXPECT_EQ(call.error().message, refusal);
  }
}

TEST(IpcMessageTest, CallsCarryTheirNameArgumentsAndHeadersButNeverTheToken) {
  // The name and arguments hold newlines as JSON escapes, not as real line breaks, so they do not
  // disturb the splitting of the message into its parts.
  const auto call = read_ipc_message(
      message(kGood, R"("plugin:fs|read_file\nx\u0000")",
              R"(["x-file", "a b", "zarvi-ipc-token", ")" + kGood +
                  R"(", "content-type", "text/plain", "user-agent", "Mozilla/5.0"])",
              "{\"n\":[1,null],\"s\":\"line\\nnext\"}"),
      kToken);
  ASSERT_TRUE(call.has_value()) << call.error().message;
  // The length is given because the name ends in a zero byte, at which a plain literal would be
  // cut. It is 19 characters for "plugin:fs|read_file", then the newline, the x and the zero byte:
  // 22.
  EXPECT_EQ(call->command, std::string("plugin:fs|read_file\nx\0", 22));
  EXPECT_EQ(std::get<json>(call->payload), json::parse(R"({"n":[1,null],"s":"line\nnext"})"));
  // As a fetch of the same call: the page's headers and the JSON content type.
  ASSERT_EQ(call->headers.size(), 2u);
  EXPECT_EQ(call->headers[0].name, "x-file");
  EXPECT_EQ(call->headers[0].value, "a b");
  // The page asked for "text/plain", yet the call carries the JSON type in its place. The token
  // and user-agent entries are dropped, which leaves two of the four pairs.
  EXPECT_EQ(call->headers[1].name, "content-type");
  EXPECT_EQ(call->headers[1].value, "application/json");
}

TEST(IpcMessageTest, RepliesStartWithWhatTheyCarry) {
  // The first character gives the kind and the rest is the text unchanged: "=" for a value, "!"
  // for an error, "#" for a parked raw answer and ">" for using fetch, here with nothing after it.
  EXPECT_EQ(message_reply_text(MessageReplyKind::Value, R"({"a":1})"), R"(={"a":1})");
  EXPECT_EQ(message_reply_text(MessageReplyKind::Error, "no"), "!no");
  EXPECT_EQ(message_reply_text(MessageReplyKind::RawParked, "00ff"), "#00ff");
  EXPECT_EQ(message_reply_text(MessageReplyKind::UseFetch, ""), ">");
}

}  // namespace
}  // namespace zarvi::shell
