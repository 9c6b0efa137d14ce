// Messages between two registries over real loopback connections: what native_send puts on the
// wire, how the frame pump files what arrives (lane order, the presence ring, back-pressure on the
// reliable queue), and how sessions die (close, the peer leaving, a bad lane byte, a failed write)
// while what was received stays receivable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base64.h"
#include "native_session_support.h"
#include "native_transport/native_plaintext.h"
#include "native_transport/native_session_commands.h"
#include "native_transport/native_test_hook.h"

namespace zarvi::native_transport {
namespace {

using namespace std::chrono_literals;
using testing::error_of;
using testing::LoopbackPair;
using testing::wait_until;
using Received = std::vector<std::pair<std::string, std::string>>;

// Waits until the session's inbox holds exactly this much.
bool inbox_reaches(NativeSessions& sessions, const std::string& id, test_hook::InboxCounts counts) {
  // The counts must match exactly, so an inbox that has gone past them, or a session that is
  // unknown, keeps this waiting until the limit and then returns false. Call it before receiving,
  // which empties the inbox.
  return wait_until([&] { return test_hook::inbox_counts(sessions, id) == counts; }, testing::kWaitLimit,
                    "the session's inbox to reach the counts", testing::kWaitStep);
}

// Takes everything out of the inbox, as pairs of lane name and decoded payload. A failure is
// reported and gives an empty list, so callers can compare the result directly.
Received receive(NativeSessions& sessions, const std::string& id) {
  auto messages = native_recv(sessions, id);
  EXPECT_TRUE(messages.has_value()) << messages.error();
  return messages ? testing::lanes_and_payloads(*messages) : Received{};
}

TEST(NativeSessionMessages, ReceiveGivesReliableLanesFirstThenPresence) {
  LoopbackPair pair = LoopbackPair::open();
  const LoopbackPair::Ids ids = pair.connect();
  const std::pair<const char*, const char*> sent[] = {{"ops", "QQ=="}, {"presence", "Qg=="}, {"beam", "Qw=="},
                                                      {"presence", ""}};
  for (const auto& [lane, data] : sent) {
    ASSERT_EQ(native_send(*pair.initiator, ids.initiator_id, lane, data), Result<void>());
  }
  // native_send succeeding says nothing about the other end: the responder's pump files messages
  // on its own time, so the test has to wait for them.
  ASSERT_TRUE(inbox_reaches(*pair.responder, ids.responder_id, {.reliable = 2, .presence = 2}));

  // Calls native_recv itself because the text conversion consumes the messages, which receive()
  // would already have turned into pairs.
  auto messages = native_recv(*pair.responder, ids.responder_id);
  ASSERT_TRUE(messages.has_value());
  EXPECT_EQ(native_inbound_messages_text(std::move(*messages)),
            R"([{"lane":"ops","data":"QQ=="},{"lane":"beam","data":"Qw=="},)"
            R"({"lane":"presence","data":"Qg=="},{"lane":"presence","data":""}])");
  EXPECT_EQ(receive(*pair.responder, ids.responder_id), Received{});
}

TEST(NativeSessionMessages, SendDecodesDataLeniently) {
  LoopbackPair pair = LoopbackPair::open();
  // The test holds the peer's link directly, with no registry on that side, so it can decrypt
  // exactly what native_send put on the wire.
  LoopbackPair::Raw raw = pair.connect_raw();
  ASSERT_TRUE(native_adopt(*pair.responder, raw.responder_id));
  struct Case {
    const char* data;
    Result<std::string> payload;
  };
  // " Q\tQ\n" shrinks to "QQ", 12 bits, of which the first 8 make "A". A lone "Q" has only 6 bits
  // and decodes to nothing, yet an empty message is still sent.
  const Case cases[] = {
      {"QUJD", "ABC"}, {"QQ==", "A"},      {"QQ", "A"}, {" Q\tQ\n", "A"}, {"\r\nQQ  ", "A"},
      {"Q", ""},       {"", ""},           {"QQ-_", fail("invalid base64")},
  };
  for (const Case& c : cases) {
    const Result<void> sent = native_send(*pair.responder, raw.responder_id, "ops", c.data);
    // A refused send puts no message on the wire, so the case ends here; reading would wait for
    // something that does not come.
    if (!c.payload) {
      EXPECT_EQ(sent, fail(c.payload.error())) << c.data;
      continue;
    }
    ASSERT_TRUE(sent.has_value()) << c.data << ": " << sent.error();
    auto message = testing::read_message(raw.link);
    ASSERT_TRUE(message.has_value()) << message.error();
    EXPECT_EQ(*message, (NativeMessage{.lane = Lane::Ops, .payload = *c.payload})) << c.data;
  }
}

TEST(NativeSessionMessages, SendRefusesUnknownLanesAndOversizedPayloads) {
  LoopbackPair pair = LoopbackPair::open();
  const LoopbackPair::Ids ids = pair.connect();
  // Lane names are matched exactly, with no trimming and no change of case.
  for (const char* lane : {"OPS", "ops ", " ops", "Presence", "", "lane"}) {
    EXPECT_EQ(native_send(*pair.initiator, ids.initiator_id, lane, "QQ"), fail("unknown lane")) << lane;
  }
  // The lane is judged before the session is looked up.
  EXPECT_EQ(native_send(*pair.initiator, "nobody", "OPS", "QQ"), fail("unknown lane"));
  // The data is also decoded before the lookup, so bad base64 is reported even for an unknown
  // session.
  EXPECT_EQ(native_send(*pair.initiator, "nobody", "ops", "-"), fail("invalid base64"));

  // The largest payload passes and one byte more is refused whole, not cut short.
  const std::string largest(kNativeMaxPayload, 'x');
  ASSERT_EQ(native_send(*pair.initiator, ids.initiator_id, "beam", base::base64_encode(largest)),
            Result<void>());
  const Result<void> too_large =
      native_send(*pair.initiator, ids.initiator_id, "beam", base::base64_encode(largest + "x"));
  ASSERT_FALSE(too_large.has_value());
  // Only the prefix is compared, leaving the cipher's own wording after it free to change.
  EXPECT_TRUE(too_large.error().starts_with("noise encrypt: ")) << too_large.error();
  // An oversized payload fails before anything is written, so the session stays usable, unlike
  // after a failed write.
  EXPECT_TRUE(test_hook::is_alive(*pair.initiator, ids.initiator_id));

  ASSERT_TRUE(inbox_reaches(*pair.responder, ids.responder_id, {.reliable = 1, .presence = 0}));
  EXPECT_EQ(receive(*pair.responder, ids.responder_id), (Received{{"beam", largest}}));
}

TEST(NativeSessionMessages, ClosedSessionsAreGone) {
  LoopbackPair pair = LoopbackPair::open();
  const LoopbackPair::Ids ids = pair.connect();
  native_close(*pair.initiator, ids.initiator_id);
  // Closing again, or closing an id that does not exist, does nothing. The trailing space in the
  // next call makes it an unknown id.
  native_close(*pair.initiator, ids.initiator_id);
  native_close(*pair.initiator, "ns-0-0 ");
  EXPECT_EQ(native_plate(*pair.initiator, ids.initiator_id), std::nullopt);
  EXPECT_EQ(error_of(native_recv(*pair.initiator, ids.initiator_id)), "no such session");
  EXPECT_EQ(native_send(*pair.initiator, ids.initiator_id, "ops", "QQ"), fail("no such session"));
  // The closing side forgets the session altogether, whereas the other end keeps its entry and
  // only marks it as no longer alive.
  EXPECT_EQ(pair.initiator->size(), 0u);
  // The close shut the connection; the other end's pump meets it.
  EXPECT_TRUE(wait_until([&] { return !test_hook::is_alive(*pair.responder, ids.responder_id); }, testing::kWaitLimit,
                         "the responder's end to close", testing::kWaitStep));
}

TEST(NativeSessionMessages, PeerGoneLeavesTheQueueReceivable) {
  LoopbackPair pair = LoopbackPair::open();
  const LoopbackPair::Ids ids = pair.connect();
  ASSERT_EQ(native_send(*pair.initiator, ids.initiator_id, "ops", "QUJD"), Result<void>());
  // The message must be filed before the close, so that what is tested is a queue outliving its
  // connection.
  ASSERT_TRUE(inbox_reaches(*pair.responder, ids.responder_id, {.reliable = 1, .presence = 0}));
  native_close(*pair.initiator, ids.initiator_id);

  ASSERT_TRUE(wait_until([&] { return !test_hook::is_alive(*pair.responder, ids.responder_id); }, testing::kWaitLimit,
                         "the responder's end to close", testing::kWaitStep));
  // The error is "session closed" and not "no such session", because the dead session is still
  // registered. That is also why its queue and its plate can still be read below.
  EXPECT_EQ(native_send(*pair.responder, ids.responder_id, "ops", "QQ"), fail("session closed"));
  EXPECT_EQ(receive(*pair.responder, ids.responder_id), (Received{{"ops", "ABC"}}));
  EXPECT_EQ(native_plate(*pair.responder, ids.responder_id), ids.plate);
}

TEST(NativeSessionMessages, UnknownLaneByteKillsTheSessionKeepingEarlierPayloads) {
  // Neither byte names a lane; 0 lies just below the byte for ops, which is 1.
  for (const char lane_byte : {'\x00', '\x04'}) {
    LoopbackPair pair = LoopbackPair::open();
    LoopbackPair::Raw raw = pair.connect_raw();
    ASSERT_TRUE(testing::write_message(raw.link, Lane::Ops, "first"));
    ASSERT_TRUE(testing::write_message(raw.link, Lane::Presence, "here"));
    // The string is built from a single character because a literal would go wrong both ways:
    // "\x00bad" would be read as one long hex escape, and a C string also ends at its first NUL.
    ASSERT_TRUE(testing::write_plaintext(raw.link, std::string(1, lane_byte) + "bad"));
    ASSERT_TRUE(wait_until([&] { return !test_hook::is_alive(*pair.responder, raw.responder_id); }, testing::kWaitLimit,
                           "the responder's end to close", testing::kWaitStep))
        << int(lane_byte);
    // The earlier messages travelled ahead on the same connection, so they were filed before the
    // bad byte was met and need no wait of their own.
    EXPECT_EQ(receive(*pair.responder, raw.responder_id), (Received{{"ops", "first"}, {"presence", "here"}}));
    EXPECT_EQ(native_send(*pair.responder, raw.responder_id, "ops", "QQ"), fail("session closed"));
  }
}

TEST(NativeSessionMessages, PresenceRingKeepsTheNewest256InOrder) {
  LoopbackPair pair = LoopbackPair::open();
  LoopbackPair::Raw raw = pair.connect_raw();
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(testing::write_message(raw.link, Lane::Presence, std::to_string(i)));
  // This last message marks the end of the stream. Waiting for a full ring alone could succeed
  // after the 256th message, with 0 to 255 in it and the rest still to come.
  ASSERT_TRUE(testing::write_message(raw.link, Lane::Beam, "after"));
  ASSERT_TRUE(inbox_reaches(*pair.responder, raw.responder_id, {.reliable = 1, .presence = kPresenceRingLimit}));

  Received expected{{"beam", "after"}};
  // 300 sent less 256 kept means the first 44 are dropped, so the ring holds 44 to 299. The beam
  // message is expected first although it was sent last, because reliable lanes lead.
  for (int i = 300 - static_cast<int>(kPresenceRingLimit); i < 300; ++i) {
    expected.emplace_back("presence", std::to_string(i));
  }
  EXPECT_EQ(receive(*pair.responder, raw.responder_id), expected);
}

TEST(NativeSessionMessages, FullReliableQueueHoldsThePumpUntilReceived) {
  LoopbackPair pair = LoopbackPair::open();
  LoopbackPair::Raw raw = pair.connect_raw();
  // Six more than the queue's limit of 1024, which is where the count of 6 further down comes
  // from; change one and the other must follow.
  constexpr int kSent = 1'030;
  for (int i = 0; i < kSent; ++i) ASSERT_TRUE(testing::write_message(raw.link, Lane::Ops, std::to_string(i)));
  ASSERT_TRUE(inbox_reaches(*pair.responder, raw.responder_id, {.reliable = kReliableQueueLimit, .presence = 0}));
  // Behind the waiting pump: filed only once the page has made room.
  ASSERT_TRUE(testing::write_message(raw.link, Lane::Presence, "p"));

  Received first;
  for (std::size_t i = 0; i < kReliableQueueLimit; ++i) first.emplace_back("ops", std::to_string(i));
  EXPECT_EQ(receive(*pair.responder, raw.responder_id), first);

  // Emptying the queue lets the waiting pump go on, and it files the six remaining messages and
  // then the presence message behind them.
  ASSERT_TRUE(inbox_reaches(*pair.responder, raw.responder_id, {.reliable = 6, .presence = 1}));
  Received rest;
  for (int i = static_cast<int>(kReliableQueueLimit); i < kSent; ++i) rest.emplace_back("ops", std::to_string(i));
  rest.emplace_back("presence", "p");
  EXPECT_EQ(receive(*pair.responder, raw.responder_id), rest);
  // A full queue only pauses reading; it does not end the session.
  EXPECT_TRUE(test_hook::is_alive(*pair.responder, raw.responder_id));
}

TEST(NativeSessionMessages, FailedWriteKillsTheSessionButKeepsItsQueue) {
  NativeEnvironment environment = testing::loopback_environment();
  // The short timeout lets the blocked write fail quickly. It has to be set before the pair is
  // opened, which receives the environment.
  environment.timings.write_timeout = 100ms;
  LoopbackPair pair = LoopbackPair::open(environment);
  LoopbackPair::Raw raw = pair.connect_raw();  // never reads
  ASSERT_TRUE(testing::write_message(raw.link, Lane::Ops, "queued"));
  ASSERT_TRUE(inbox_reaches(*pair.responder, raw.responder_id, {.reliable = 1, .presence = 0}));

  const std::string data = base::base64_encode(std::string(kNativeMaxPayload, 'y'));
  // A default Result<void> is a success, so the loop starts, and it stops at the first send that
  // fails.
  Result<void> sent;
  // The connection's buffers hold a few megabytes at most; far fewer sends than this fill them.
  for (int i = 0; i < 2'000 && sent; ++i) sent = native_send(*pair.responder, raw.responder_id, "beam", data);
  ASSERT_FALSE(sent.has_value()) << "the buffers never filled";
  EXPECT_EQ(sent.error(), "timed out");
  // A timed-out write may leave part of a frame on the wire, after which the peer could not tell
  // where the next one starts, so the session cannot be used for sending again.
  EXPECT_FALSE(test_hook::is_alive(*pair.responder, raw.responder_id));
  EXPECT_EQ(native_send(*pair.responder, raw.responder_id, "ops", "QQ"), fail("session closed"));
  EXPECT_EQ(receive(*pair.responder, raw.responder_id), (Received{{"ops", "queued"}}));
  // The dead session still counts in the registry; nothing here has closed it.
  EXPECT_EQ(pair.responder->size(), 1u);
}

}  // namespace
}  // namespace zarvi::native_transport
