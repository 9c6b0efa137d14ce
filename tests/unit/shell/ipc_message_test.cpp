#include "shell/ipc_message.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvi::shell {
namespace {

using nlohmann::json;

const IpcToken kToken = IpcToken::from_text("0123456789abcdef0123456789abcdef");
const std::string kGood(kToken.text());

TEST(IpcMessageTest, MessagesWithoutTheRightTokenAreRefusedBeforeAnythingElse) {
  struct Case {
    const char* name;
    std::optional<std::string> token;
  };
  const Case cases[] = {
      {"no token", std::nullopt},
      {"empty token", ""},
      {"other token", "ffffffffffffffffffffffffffffffff"},
      {"token prefix", "0123456789abcdef"},
      {"token with more after it", kGood + "0"},
      {"upper-case token", "0123456789ABCDEF0123456789ABCDEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Even without a name and with broken arguments the token is what is refused.
    const auto call = read_ipc_message({.token = c.token, .command = std::nullopt, .args_json = "{"}, kToken);
    ASSERT_FALSE(call.has_value());
    EXPECT_EQ(call.error().message, "command call refused: no valid token");
  }
}

TEST(IpcMessageTest, TokenedMessagesThatAreNoCallAreRefusedInTheFetchRoutesWords) {
  struct Case {
    const char* name;
    IpcMessage message;
    std::string refusal;
  };
  const Case cases[] = {
      {"no name", {.token = kGood, .command = std::nullopt, .args_json = "{}"},
       "command call without a valid command name"},
      {"empty name", {.token = kGood, .command = "", .args_json = "{}"}, "command call without a valid command name"},
      {"broken JSON", {.token = kGood, .command = "echo", .args_json = "{\"a\":"},
       "the arguments of command echo are not valid JSON"},
      // JSON.stringify of a function gives no text at all; the fetch route then sends no body.
      {"no arguments text", {.token = kGood, .command = "echo", .args_json = std::nullopt},
       "the arguments of command echo are not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto call = read_ipc_message(c.message, kToken);
    ASSERT_FALSE(call.has_value());
    EXPECT_EQ(call.error().message, c.refusal);
  }
}

TEST(IpcMessageTest, CallsCarryTheirNameArgumentsAndHeadersButNeverTheToken) {
  const auto call = read_ipc_message({.token = kGood,
                                      .command = std::string("plugin:fs|read_file\0x", 21),
                                      .args_json = R"({"n":[1,null]})",
                                      .headers = {{"x-file", "a b"},
                                                  {"zarvi-ipc-token", kGood},
                                                  {"content-type", "text/plain"}}},
                                     kToken);
  ASSERT_TRUE(call.has_value()) << call.error().message;
  EXPECT_EQ(call->command, std::string("plugin:fs|read_file\0x", 21));
  EXPECT_EQ(std::get<json>(call->payload), json::parse(R"({"n":[1,null]})"));
  // As a fetch of the same call: the page's headers and the JSON content type.
  ASSERT_EQ(call->headers.size(), 2u);
  EXPECT_EQ(call->headers[0].name, "x-file");
  EXPECT_EQ(call->headers[0].value, "a b");
  EXPECT_EQ(call->headers[1].name, "content-type");
  EXPECT_EQ(call->headers[1].value, "application/json");
}

TEST(IpcMessageTest, RepliesStartWithWhatTheyCarry) {
  EXPECT_EQ(message_reply_text(MessageReplyKind::Value, R"({"a":1})"), R"(={"a":1})");
  EXPECT_EQ(message_reply_text(MessageReplyKind::Error, "no"), "!no");
  EXPECT_EQ(message_reply_text(MessageReplyKind::RawParked, "00ff"), "#00ff");
  EXPECT_EQ(message_reply_text(MessageReplyKind::UseFetch, ""), ">");
}

}  // namespace
}  // namespace zarvi::shell
