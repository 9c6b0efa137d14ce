// The seven page commands as the dispatcher runs them: arguments read in their order with the
// shell's errors, and the answers as the page receives them (compact JSON, keys in their order).
#include "native_transport/native_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "native_session_support.h"
#include "native_transport/native_test_hook.h"

namespace zarvi::native_transport {
namespace {

using nlohmann::json;
using testing::LoopbackPair;

// "resolved {json}" or "rejected {message}", as the page's invoke() settles; the commands that
// wait on the network answer from the blocking pool, so the answer is waited for.
using Entry = std::function<void(shell::Invocation&)>;
std::string answer(const std::string& command, json args, const Entry& entry) {
  // The responder's lambda shares ownership of the promise, so a reply that arrives after this
  // function has given up still has a live promise to settle.
  auto reply = std::make_shared<std::promise<std::string>>();
  std::future<std::string> settled = reply->get_future();
  shell::Invocation call(command, shell::Caller{.window_label = "main", .webview_label = "main"}, std::move(args), {},
                         shell::Responder([reply](shell::Reply r) {
                           // Success text is already JSON and error text is the bare message, so
                           // both are used unchanged behind their prefix. A promise can be set
                           // only once, so a command that replied twice would throw here.
                           reply->set_value((r.kind == shell::ReplyKind::Error ? "rejected " : "resolved ") + r.text);
                         }));
  entry(call);
  // A command that never replies yields "unanswered", which matches no expected text, so the test
  // fails instead of hanging.
  if (settled.wait_for(testing::kWaitLimit) != std::future_status::ready) return "unanswered";
  return settled.get();
}

// For "lane" and "native_send" this gives: rejected invalid args `lane` for command `native_send`:
// command native_send missing required key lane.
std::string missing(const std::string& key, const std::string& command) {
  return "rejected invalid args `" + key + "` for command `" + command + "`: command " + command +
         " missing required key " + key;
}

// The value is the description of what was found, with its type and backticks, such as "integer
// `1`"; null stands without either.
std::string not_a_string(const std::string& key, const std::string& command, const std::string& value) {
  return "rejected invalid args `" + key + "` for command `" + command + "`: invalid type: " + value +
         ", expected a string";
}

TEST(NativeSessionCommands, ReadArgumentsInOrderAndAnswerAsThePageSeesThem) {
  LoopbackPair pair = LoopbackPair::open();
  const LoopbackPair::Ids ids = pair.connect();
  auto runtime = shell::Runtime::create();
  ASSERT_TRUE(runtime.has_value()) << runtime.error();
  NativeSessions& sessions = *pair.responder;
  // Adapts a command function to Entry. The function pointer is captured by value because the
  // parameter is gone once this lambda returns, while the registry is captured by reference and
  // outlives the cases.
  const auto with = [&](void (*command)(NativeSessions&, shell::Invocation&)) {
    return [&sessions, command](shell::Invocation& call) { command(sessions, call); };
  };
  // The same for commands that also take the runtime. It is held by pointer inside a Result, hence
  // the double dereference.
  const auto with_runtime = [&](void (*command)(NativeSessions&, shell::Runtime&, shell::Invocation&)) {
    return [&sessions, &runtime, command](shell::Invocation& call) { command(sessions, **runtime, call); };
  };
  // Connecting runs on the initiator's registry with the pair's nearby list, unlike the other
  // commands in the table, which act on the responder's.
  const Entry connect = [&](shell::Invocation& call) {
    native_connect_command(pair.initiator, pair.nearby, **runtime, call);
  };
  const std::string id = ids.responder_id;

  struct Case {
    const char* command;
    Entry entry;
    json args;
    std::string expected;
  };
  // The cases share one session and run in order, so they can't be shuffled freely. The first poll
  // lists the session, and the later one is empty because native_adopt has taken it in between.
  // The accepted native_send leaves a message that is read after the loop. Where several arguments
  // are wrong, the first in reading order decides: a numeric lane with no sessionId is answered
  // with the missing sessionId.
  const Case cases[] = {
      {"native_poll_inbound", with(native_poll_inbound_command), json::object(),
       R"(resolved [{"sessionId":")" + id + R"(","plateHex":")" + ids.plate + R"("}])"},
      {"native_plate", with(native_plate_command), {{"sessionId", id}}, "resolved \"" + ids.plate + "\""},
      {"native_plate", with(native_plate_command), {{"sessionId", "ns-1-1"}}, "resolved null"},
      {"native_plate", with(native_plate_command), json::object(), missing("sessionId", "native_plate")},
      {"native_send", with_runtime(native_send_command), {{"sessionId", id}, {"lane", "ops"}, {"data", "QUJD"}},
       "resolved null"},
      {"native_send", with_runtime(native_send_command), {{"sessionId", id}, {"data", "QUJD"}},
       missing("lane", "native_send")},
      {"native_send", with_runtime(native_send_command), {{"lane", 1}, {"data", "QUJD"}}, missing("sessionId", "native_send")},
      {"native_send", with_runtime(native_send_command), {{"sessionId", id}, {"lane", 1}},
       not_a_string("lane", "native_send", "integer `1`")},
      {"native_send", with_runtime(native_send_command), {{"sessionId", id}, {"lane", "ops"}, {"data", nullptr}},
       not_a_string("data", "native_send", "null")},
      {"native_send", with_runtime(native_send_command), {{"sessionId", id}, {"lane", "OPS"}, {"data", ""}},
       "rejected unknown lane"},
      {"native_send", with_runtime(native_send_command), {{"sessionId", "x"}, {"lane", "beam"}, {"data", ""}},
       "rejected no such session"},
      {"native_recv", with(native_recv_command), {{"sessionId", "x"}}, "rejected no such session"},
      {"native_recv", with(native_recv_command), {{"sessionId", false}},
       not_a_string("sessionId", "native_recv", "boolean `false`")},
      {"native_adopt", with(native_adopt_command), {{"sessionId", "x"}}, "resolved false"},
      {"native_adopt", with(native_adopt_command), {{"sessionId", id}}, "resolved true"},
      {"native_adopt", with(native_adopt_command), json::object(), missing("sessionId", "native_adopt")},
      {"native_poll_inbound", with(native_poll_inbound_command), json::object(), "resolved []"},
      {"native_close", with_runtime(native_close_command), {{"sessionId", "x"}}, "resolved null"},
      {"native_close", with_runtime(native_close_command), json::object(), missing("sessionId", "native_close")},
      {"native_connect", connect, json::object(), missing("peerId", "native_connect")},
      {"native_connect", connect, {{"peerId", "elsewhere"}}, "rejected that device is not nearby"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer(c.command, c.args, c.entry), c.expected) << c.command << ' ' << c.args.dump();
  }

  // What the peer sent arrives at the other end and is answered in base64.
  ASSERT_TRUE(testing::wait_until([&] {
    // The count is exactly one because the table's other native_send cases were all rejected.
    return test_hook::inbox_counts(*pair.initiator, ids.initiator_id) == test_hook::InboxCounts{.reliable = 1};
  }, testing::kWaitLimit, "the initiator's inbox to hold one reliable message", testing::kWaitStep));
  const Entry recv = [&](shell::Invocation& call) { native_recv_command(*pair.initiator, call); };
  EXPECT_EQ(answer("native_recv", {{"sessionId", ids.initiator_id}}, recv),
            R"(resolved [{"lane":"ops","data":"QUJD"}])");
  // Receiving empties the inbox, so a second call answers an empty list, not null or an error.
  EXPECT_EQ(answer("native_recv", {{"sessionId", ids.initiator_id}}, recv), "resolved []");

  const std::string connected = answer("native_connect", {{"peerId", testing::kPeerId}}, connect);
  ASSERT_TRUE(connected.starts_with("resolved ")) << connected;
  // "resolved " is nine characters, so the JSON starts at index 9. The ordered type keeps the keys
  // as they were written; plain json would sort them and put plateHex before sessionId, hiding the
  // order that is checked below.
  const nlohmann::ordered_json reply = nlohmann::ordered_json::parse(connected.substr(9));
  // Parsing and dumping again gives the same text only if the answer had no spaces between its
  // tokens.
  EXPECT_EQ(connected, "resolved " + reply.dump());  // compact
  ASSERT_EQ(reply.size(), 2u);
  EXPECT_EQ(reply.begin().key(), "sessionId");
  EXPECT_EQ(reply["plateHex"].get<std::string>().size(), 64u);
  // The responder's end is listed once its handshake thread is done with it.
  EXPECT_TRUE(testing::wait_until([&] {
    // The responder's session is recognised by its plate, the value both ends share. The emptiness
    // check must come first, since back() on an empty list is undefined.
    const auto inbound = native_poll_inbound(*pair.responder);
    return !inbound.empty() && inbound.back().plate_hex == reply["plateHex"];
  }, testing::kWaitLimit, "the responder to list the connected session", testing::kWaitStep));
}

// Bytes of every kind, empty payloads and every padding length, in the answer's fixed form: the
// reliable lanes in arrival order, then presence, keys in their order, nothing between the tokens.
TEST(NativeSessionCommands, ReceiveAnswersEveryMessageInItsFixedForm) {
  LoopbackPair pair = LoopbackPair::open();
  const LoopbackPair::Ids ids = pair.connect();
  // The lengths cover each padding: 7 bytes or 1 byte end in "==", 2 bytes end in "=", and the 9
  // bytes of the second presence message fill 12 characters with no padding.
  const std::pair<const char*, const char*> sent[] = {
      {"ops", "AP+AIlwKww=="},  // 00 ff 80 22 5c 0a c3: NUL, JSON's own escapes, a lone UTF-8 lead byte
      {"presence", ""},
      {"beam", "QQ=="},
      {"presence", "+vv8/f7/8J+Y"},  // fa … ff, then a cut-off four-byte UTF-8 sequence
      {"ops", "QUI="},
  };
  for (const auto& [lane, data] : sent) {
    ASSERT_EQ(testing::error_of(native_send(*pair.initiator, ids.initiator_id, lane, data)), "ok") << lane;
  }
  // native_recv hands over whatever has arrived, so asking before all five are in would split them
  // over two answers.
  ASSERT_TRUE(testing::wait_until([&] {
    return test_hook::inbox_counts(*pair.responder, ids.responder_id) ==
           test_hook::InboxCounts{.reliable = 3, .presence = 2};
  }, testing::kWaitLimit, "the responder's inbox to hold all five messages", testing::kWaitStep));

  const Entry recv = [&](shell::Invocation& call) { native_recv_command(*pair.responder, call); };
  // Sent as ops, presence, beam, presence, ops, the messages come back as first, third, fifth,
  // then second and fourth. Order holds within each group but not between the groups.
  EXPECT_EQ(answer("native_recv", {{"sessionId", ids.responder_id}}, recv),
            R"(resolved [{"lane":"ops","data":"AP+AIlwKww=="},{"lane":"beam","data":"QQ=="},)"
            R"({"lane":"ops","data":"QUI="},{"lane":"presence","data":""},{"lane":"presence","data":"+vv8/f7/8J+Y"}])");
  EXPECT_EQ(answer("native_recv", {{"sessionId", ids.responder_id}}, recv), "resolved []");
}

}  // namespace
}  // namespace zarvi::native_transport
