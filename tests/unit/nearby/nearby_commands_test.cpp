// The page commands of the exchange as the dispatcher runs them: arguments read in their order
// with the shell's errors, answers written as the page receives them, and the inviting command
// carried through the runtime's blocking pool to a device on loopback.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "nearby/nearby_answer.h"
#include "nearby/nearby_commands.h"
#include "nearby/nearby_message.h"
#include "nearby/nearby_test_hook.h"
#include "nearby_exchange_support.h"

namespace zarvi::nearby {
namespace {

using nlohmann::json;

// Where a command's answer arrives. The promise is shared because the responder keeps its own
// copy, which may be used from another thread. The future is initialized from the promise, so the
// two members must stay in this order.
struct Answered {
  std::shared_ptr<std::promise<shell::Reply>> promise = std::make_shared<std::promise<shell::Reply>>();
  std::future<shell::Reply> future = promise->get_future();
};

// Builds the invocation as the main window would send it. The responder fulfils the promise, and a
// promise takes one value only: a command that answered twice would throw on the second.
shell::Invocation call(const std::string& command, json args, Answered& answered) {
  return shell::Invocation(command, shell::Caller{.window_label = "main", .webview_label = "main"}, std::move(args),
                           {}, shell::Responder([promise = answered.promise](shell::Reply reply) {
                             promise->set_value(std::move(reply));
                           }));
}

// {"resolved": value} or {"rejected": message}, as the page's invoke() settles.
json settled(std::future<shell::Reply>& future) {
  // Blocks until the command has answered, on whichever thread that happens. get() uses the future
  // up, so each Answered can be settled once.
  const shell::Reply reply = future.get();
  if (reply.kind == shell::ReplyKind::Error) return {{"rejected", reply.text}};
  // A successful reply is JSON text, so a command without a result, answering null, compares equal
  // to a nullptr in the tables.
  return {{"resolved", json::parse(reply.text)}};
}

std::string args_error(const std::string& key, const std::string& command, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

TEST(NearbyCommands, AnswerAsThePageReceivesThem) {
  const auto nearby = Nearby::create();
  auto runtime = shell::Runtime::create();
  ASSERT_TRUE(runtime);
  using Entry = void (*)(const std::shared_ptr<Nearby>&, shell::Runtime&, shell::Invocation&);
  // The lambdas capture nothing and so convert to the plain function pointer. They give the
  // commands that need no runtime the same signature as the inviting one, and one loop can run
  // them all.
  const Entry poll = [](const std::shared_ptr<Nearby>& n, shell::Runtime&, shell::Invocation& c) {
    nearby_poll_command(*n, c);
  };
  const Entry reply = [](const std::shared_ptr<Nearby>& n, shell::Runtime&, shell::Invocation& c) {
    nearby_send_reply_command(*n, c);
  };
  const Entry decline = [](const std::shared_ptr<Nearby>& n, shell::Runtime&, shell::Invocation& c) {
    nearby_decline_command(*n, c);
  };
  const Entry invite = nearby_exchange_invite_command;
  struct Case {
    const char* command;
    Entry entry;
    json args;
    json expected;
  };
  // An exchange id that nobody knows still resolves with null for both a reply and a decline. The
  // last row names an absent peer and also passes an oversized token, and gets the size error: the
  // size is checked before the peer is looked up. The poisoned run below picks rows by index, so
  // new rows belong at the end.
  const Case cases[] = {
      {"nearby_poll", poll, json::object(), {{"resolved", {{"peers", json::array()}, {"invites", json::array()}}}}},
      {"nearby_send_reply", reply, {{"exchangeId", "none"}, {"token", "t"}}, {{"resolved", nullptr}}},
      {"nearby_send_reply", reply, {{"exchangeId", "none"}, {"token", ""}}, {{"resolved", nullptr}}},
      {"nearby_send_reply", reply, {{"token", "t"}},
       {{"rejected", args_error("exchangeId", "nearby_send_reply",
                                "command nearby_send_reply missing required key exchangeId")}}},
      {"nearby_send_reply", reply, {{"exchangeId", "none"}, {"token", 5}},
       {{"rejected", args_error("token", "nearby_send_reply", "invalid type: integer `5`, expected a string")}}},
      {"nearby_decline", decline, {{"exchangeId", "none"}}, {{"resolved", nullptr}}},
      {"nearby_decline", decline, {{"exchangeId", nullptr}},
       {{"rejected", args_error("exchangeId", "nearby_decline", "invalid type: null, expected a string")}}},
      {"nearby_exchange_invite", invite, {{"token", "t"}},
       {{"rejected", args_error("peerId", "nearby_exchange_invite",
                                "command nearby_exchange_invite missing required key peerId")}}},
      {"nearby_exchange_invite", invite, {{"peerId", "gone"}, {"token", "t"}},
       {{"rejected", "That device is no longer nearby."}}},
      {"nearby_exchange_invite", invite, {{"peerId", "gone"}, {"token", std::string(kNearbyFrameLimit + 1, 't')}},
       {{"rejected", "That invite is too large to send."}}},
  };
  for (const Case& c : cases) {
    // The arguments are cut to 100 characters because the last row holds a token longer than a
    // whole frame.
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump().substr(0, 100));
    Answered answered;
    shell::Invocation invocation = call(c.command, c.args, answered);
    c.entry(nearby, **runtime, invocation);
    EXPECT_EQ(settled(answered.future), c.expected);
  }

  // Comes after the table, since from here on the state refuses every one of the commands tried.
  test_hook::poison(*nearby);
  // One row per command, each with well-formed arguments, so that the call gets past argument
  // reading and reaches the poisoned state.
  for (const Case& c : {cases[0], cases[1], cases[5], cases[8]}) {
    Answered answered;
    shell::Invocation invocation = call(c.command, c.args, answered);
    c.entry(nearby, **runtime, invocation);
    EXPECT_EQ(settled(answered.future), json({{"rejected", "nearby state poisoned"}})) << c.command;
  }
}

TEST(NearbyCommands, InviteCarriesTheReplyTokenBackThroughTheRuntime) {
  // Only the invited device listens. The inviter gets its peer entry by hand, with the port just
  // opened, so no discovery takes part.
  const testing::Device invited = testing::open_device(platform::net::ListenOn::Loopback);
  const auto inviter = Nearby::create();
  test_hook::insert_peer(*inviter, "b._zarvi._tcp.local.",
                         NearbyPeer{.name = "B", .kind = 'm', .address = base::IpAddress::v4(127, 0, 0, 1),
                                    .exchange_port = invited.port, .transport_port = 0});
  auto runtime = shell::Runtime::create();
  ASSERT_TRUE(runtime);

  Answered answered;
  shell::Invocation invocation =
      call("nearby_exchange_invite", {{"peerId", "b._zarvi._tcp.local."}, {"token", "mine"}}, answered);
  // This has to return before there is an answer, because the same thread goes on to play the
  // invited user. The wait for the reply happens in the runtime's blocking pool.
  nearby_exchange_invite_command(inviter, **runtime, invocation);

  std::string exchange_id;
  // The id is read from the invited device's own snapshot, as its page would do; the reply must
  // name it.
  ASSERT_TRUE(testing::wait_for_snapshot(*invited.nearby, [&](const NearbySnapshot& snapshot) {
    if (snapshot.invites.empty()) return false;
    exchange_id = snapshot.invites[0].exchange_id;
    return true;
  }));
  Answered replied;
  shell::Invocation reply_call = call("nearby_send_reply", {{"exchangeId", exchange_id}, {"token", "theirs"}}, replied);
  nearby_send_reply_command(*invited.nearby, reply_call);
  // Two commands settle here: the reply resolves with null on the invited side, and its token
  // comes out of the inviting command that has been waiting since the start.
  EXPECT_EQ(settled(replied.future), json({{"resolved", nullptr}}));
  EXPECT_EQ(settled(answered.future), json({{"resolved", "theirs"}}));
}

}  // namespace
}  // namespace zarvi::nearby
