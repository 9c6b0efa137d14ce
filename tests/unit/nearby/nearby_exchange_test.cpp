// Two devices in one process on loopback: the inviting command's blocking sender against the
// invited device's listener, the page's answers through the poll, and raw frames for what a
// well-behaved device never sends.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

#include "base/clock.h"
#include "base/frames.h"
#include "nearby/nearby_answer.h"
#include "nearby/nearby_frame.h"
#include "nearby/nearby_inbound.h"
#include "nearby/nearby_message.h"
#include "nearby/nearby_message_text.h"
#include "nearby/nearby_send_invite.h"
#include "nearby/nearby_test_hook.h"
#include "nearby_exchange_support.h"
#include "platform/net/accept_loop.h"

namespace zarvi::nearby {
namespace {

using namespace std::chrono_literals;
using platform::net::ListenOn;
using testing::Device;
using testing::open_device;

constexpr std::string_view kPeerId = "zarvi-bbbbbbbbbb._zarvi._tcp.local.";
// A fixed time for tests that set the clocks of both devices themselves.
constexpr std::uint64_t kNow = 1'700'000'000'000;

// The inviting device knows the invited one as kPeerId.
std::shared_ptr<Nearby> inviter_of(const Device& invited, WallClockMs clock = {}) {
  // The inviter opens no listener of its own: the answer comes back on the connection it makes to
  // the invited device's port.
  auto nearby = Nearby::create(std::move(clock));
  test_hook::insert_peer(*nearby, std::string(kPeerId),
                         NearbyPeer{.name = "Bea",
                                    .kind = 'd',
                                    .address = base::IpAddress::v4(127, 0, 0, 1),
                                    .exchange_port = invited.port,
                                    .transport_port = 0});
  return nearby;
}

// The inviting command's work: look up, then send and wait, on a thread of its own.
std::future<Result<std::string>> invite(const std::shared_ptr<Nearby>& inviter, std::string token) {
  // The launch policy forces a real thread, because sending blocks until the other side answers
  // and the test thread has to give that answer. The lambda holds its own reference to the
  // inviter, so callers can pass a temporary. A failed lookup leaves through the same future as a
  // failed send.
  return std::async(std::launch::async, [inviter, token = std::move(token)]() -> Result<std::string> {
    const InviteTarget target = ZARVI_TRY(nearby_invite_target(*inviter, std::string(kPeerId), token));
    return nearby_send_invite(*inviter, target, token);
  });
}

// Waits until the list is long enough to have an entry at this index and returns its id. On a
// timeout the test is marked as failed but goes on with an empty id.
std::string wait_for_invite(Nearby& invited, std::size_t index = 0) {
  std::string exchange_id;
  EXPECT_TRUE(testing::wait_for_snapshot(invited, [&](const NearbySnapshot& snapshot) {
    if (snapshot.invites.size() <= index) return false;
    exchange_id = snapshot.invites[index].exchange_id;
    return true;
  }));
  return exchange_id;
}

TEST(NearbyExchange, ReplyCarriesEachDevicesTokenToTheOther) {
  const Device invited = open_device(ListenOn::Loopback);
  // The quote, the backslash, the control byte and the accented letter must all survive being
  // written as JSON and read back. The space after \x01 ends the hex escape.
  auto result = invite(inviter_of(invited), "token-of-a \"\\\x01 é");

  ASSERT_TRUE(testing::wait_for_snapshot(*invited.nearby, [](const NearbySnapshot& s) { return !s.invites.empty(); }));
  const NearbySnapshot snapshot = *nearby_snapshot(*invited.nearby);
  ASSERT_EQ(snapshot.invites.size(), 1u);
  EXPECT_EQ(snapshot.invites[0].from_name, "Someone");
  EXPECT_EQ(snapshot.invites[0].token, "token-of-a \"\\\x01 é");
  EXPECT_EQ(snapshot.invites[0].exchange_id.size(), 12u);

  ASSERT_TRUE(nearby_answer_invite(*invited.nearby, snapshot.invites[0].exchange_id, std::string("token-of-b")));
  // The future yields only once the inviting side has read the reply, so the list checked next is
  // the one after the exchange.
  EXPECT_EQ(result.get(), std::string("token-of-b"));
  EXPECT_EQ(testing::pending_count(*invited.nearby), 0u);
}

TEST(NearbyExchange, AnswersOtherThanAReplyBecomeTheirMessages) {
  struct Case {
    // No value means a decline, and a string is the token of a reply, even when it is empty.
    NearbyAnswer answer;
    Result<std::string> expected;
  };
  const Case cases[] = {
      {std::nullopt, fail("They declined.")},
      // An empty reply token goes out and fails the inviting side's check.
      {std::string(), fail("token out of range")},
      // A reply whose text passes the frame limit is not written: the invited side just closes.
      {std::string(kNearbyFrameLimit, 'r'), fail("No answer from that device.")},
  };
  const Device invited = open_device(ListenOn::Loopback);
  const auto inviter = inviter_of(invited);
  // The rows share one pair of devices. Each waits for index 0, which works because answering the
  // invite of the row before took it off the list.
  for (const Case& c : cases) {
    auto result = invite(inviter, "t");
    // Answering succeeds in all rows, even for the reply that is too long to be written. What went
    // wrong shows only on the inviting side.
    ASSERT_TRUE(nearby_answer_invite(*invited.nearby, wait_for_invite(*invited.nearby), c.answer));
    EXPECT_EQ(result.get(), c.expected);
  }
}

TEST(NearbyExchange, TwoInvitesAreListedInArrivalOrderAndAnsweredApart) {
  const Device invited = open_device(ListenOn::Loopback);
  const auto inviter = inviter_of(invited);
  auto first = invite(inviter, "first");
  // Waiting for the first invite to be listed before sending the second fixes the arrival order;
  // two threads started together could arrive either way round.
  const std::string first_id = wait_for_invite(*invited.nearby, 0);
  auto second = invite(inviter, "second");
  const std::string second_id = wait_for_invite(*invited.nearby, 1);

  ASSERT_TRUE(nearby_answer_invite(*invited.nearby, first_id, std::string("r1")));
  EXPECT_EQ(first.get(), std::string("r1"));
  // The second invite has moved to the front, but its id is unchanged, so an answer given by id
  // still reaches the right sender.
  const auto left = nearby_snapshot(*invited.nearby);
  ASSERT_EQ(left->invites.size(), 1u);
  EXPECT_EQ(left->invites[0].exchange_id, second_id);
  EXPECT_EQ(left->invites[0].token, "second");
  ASSERT_TRUE(nearby_answer_invite(*invited.nearby, second_id, std::nullopt));
  EXPECT_EQ(second.get(), fail("They declined."));
}

// The invited device's clock against the inviting one's, which dates the invite T + 120,000.
TEST(NearbyExchange, ExpiryWindowFollowsTheInvitedDevicesClock) {
  struct Case {
    std::int64_t invited_minus_inviting_ms;
    bool queued;
  };
  // The window allows the clocks to differ by 30 seconds either way, both ends included. With the
  // invited clock 150,000 ms ahead, an expiry of T + 120,000 lies 30,000 ms in the past and still
  // passes. With it 30,000 ms behind, the expiry is 150,000 ms ahead, again the last value
  // accepted.
  const Case cases[] = {
      {150'000, true},    // now = expiry + 30,000
      {150'001, false},   // one millisecond late
      {-30'000, true},    // expiry = now + 150,000
      {-30'001, false},   // one millisecond early
  };
  for (const Case& c : cases) {
    // The sum is unsigned, so a negative difference wraps round and still gives the right earlier
    // time: kNow - 30,000 for the third row.
    const Device invited = open_device(ListenOn::Loopback, [&] { return kNow + c.invited_minus_inviting_ms; });
    auto result = invite(inviter_of(invited, [] { return kNow; }), "t");
    if (c.queued) {
      ASSERT_TRUE(nearby_answer_invite(*invited.nearby, wait_for_invite(*invited.nearby), std::nullopt));
      EXPECT_EQ(result.get(), fail("They declined.")) << c.invited_minus_inviting_ms;
    } else {
      // A refused invite gets no explanation, only a closed connection, which the inviting side
      // reports as no answer.
      EXPECT_EQ(result.get(), fail("No answer from that device.")) << c.invited_minus_inviting_ms;
      EXPECT_EQ(testing::pending_count(*invited.nearby), 0u);
    }
  }
}

TEST(NearbyExchange, UnansweredInviteLeavesTheListAndTheConnectionCloses) {
  // The wait for the user is cut to 200 ms so that it runs out within the test; nobody answers
  // this invite.
  const Device invited = open_device(ListenOn::Loopback, {}, NearbyTimings{.answer_wait = 200ms});
  auto result = invite(inviter_of(invited), "t");
  EXPECT_EQ(result.get(), fail("No answer from that device."));
  EXPECT_EQ(testing::pending_count(*invited.nearby), 0u);
}

TEST(NearbyExchange, InvitingCommandFailuresBeforeAndDuringSending) {
  const Device invited = open_device(ListenOn::Loopback);
  const auto inviter = inviter_of(invited);
  // These two fail in the lookup, before any connection is made.
  EXPECT_EQ(nearby_invite_target(*inviter, "unknown", "t"), fail("That device is no longer nearby."));
  EXPECT_EQ(nearby_invite_target(*inviter, std::string(kPeerId), std::string(kNearbyFrameLimit + 1, 't')),
            fail("That invite is too large to send."));
  // Passes the command's check, but its invite text cannot be framed.
  EXPECT_EQ(invite(inviter, std::string(kNearbyFrameLimit, 't')).get(), fail("Could not send the invite."));
  // Sent, then refused by the invited side, which never queues tokens over 16,384 bytes.
  EXPECT_EQ(invite(inviter, std::string(kMaxQueuedToken + 1, 't')).get(), fail("No answer from that device."));
  EXPECT_EQ(testing::pending_count(*invited.nearby), 0u);

  // A port nobody listens on any more.
  std::uint16_t closed_port = 0;
  {
    // Port 0 makes the system pick a free port. The listener closes at the end of the block, so a
    // connection to that port is refused at once and the test needs no timeout.
    auto listener = platform::net::TcpListener::bind(ListenOn::Loopback, 0);
    ASSERT_TRUE(listener);
    closed_port = listener->port();
  }
  // Built by hand, because the known peer entry points to the device that still listens.
  const InviteTarget gone{.address = base::IpAddress::v4(127, 0, 0, 1), .exchange_port = closed_port};
  EXPECT_EQ(nearby_send_invite(*inviter, gone, "t"), fail("Could not reach that device. It may have gone away."));

  // Stands last because this inviter's lookups fail from here on, even for a peer it knows.
  test_hook::poison(*inviter);
  EXPECT_EQ(nearby_invite_target(*inviter, std::string(kPeerId), "t"), fail("nearby state poisoned"));
}

TEST(NearbyExchange, AnAnswerThatIsAnInviteIsTheWrongMessage) {
  auto listener = platform::net::TcpListener::bind(ListenOn::Loopback, 0);
  ASSERT_TRUE(listener);
  // The fake device needs a thread of its own, since accepting and sending both block. It reads
  // the invite before it answers, as a real device would. An assertion that fails in here leaves
  // only the lambda.
  std::thread fake_peer([&] {
    auto stream = listener->accept();
    ASSERT_TRUE(stream);
    ASSERT_TRUE(nearby_read_frame(*stream, std::nullopt));
    ASSERT_TRUE(nearby_write_frame(*stream, nearby_invite_json("t", kNow, "n"), std::nullopt));
  });
  const auto inviter = Nearby::create();
  const InviteTarget target{.address = base::IpAddress::v4(127, 0, 0, 1), .exchange_port = listener->port()};
  EXPECT_EQ(nearby_send_invite(*inviter, target, "t"), fail("That device answered with the wrong message."));
  // The thread uses the listener by reference and must end before the listener does; destroying a
  // std::thread that was not joined would also terminate the program.
  fake_peer.join();
}

// Dated with the current time so that the invite is fresh on arrival. The nonce is left to the
// caller, who decides whether two messages count as the same invite.
std::string invite_text(std::string_view nonce) { return nearby_invite_json("t", base::wall_clock_ms(), nonce); }

TEST(NearbyExchange, RawFramesThatAreNotAFreshInviteAreClosedWithoutAWord) {
  const Device invited = open_device(ListenOn::Loopback);
  // The first two are valid messages of the wrong kind, the next two have bad text or a repeated
  // key, and the last three have bad framing: a length of zero, one above the limit, and ten bytes
  // promised with five sent. The zero bytes need an explicit count, as a string built from the
  // bare literal would stop at the first.
  const std::string refused[] = {
      testing::framed(nearby_reply_json("t")),
      testing::framed(nearby_decline_json()),
      testing::framed("{not json"),
      testing::framed(R"({"v":1,"kind":"invite","token":"t","token":"u","exp":1,"nonce":"n"})"),
      std::string("\0\0\0\0", 4),
      base::frame_header(static_cast<std::uint32_t>(kNearbyFrameLimit + 1)),
      base::frame_header(10) + "short",
  };
  for (const std::string& bytes : refused) {
    const base::UniqueFd client = testing::connect_raw("127.0.0.1", invited.port);
    ASSERT_TRUE(client.valid());
    ASSERT_TRUE(base::write_all(client.get(), bytes));
    // Nine bytes are the four of the length and the five of "short"; no other row has that size.
    // Closing only the sending half lets the device see the end of the data instead of waiting for
    // the rest, while this side can still read.
    if (bytes.size() == 9) ::shutdown(client.get(), SHUT_WR);  // the short body: the peer stops sending
    EXPECT_EQ(testing::read_to_end(client.get()), "");
  }
  EXPECT_EQ(testing::pending_count(*invited.nearby), 0u);
}

TEST(NearbyExchange, NonceIsRememberedOnlyWhenQueuedAndThenRefusedForGood) {
  const Device invited = open_device(ListenOn::Loopback);
  // Built once and sent three times, so all three carry the same nonce and differ only in the
  // state of the device they meet.
  const std::string message = invite_text("nonce-one");

  // Not visible: read and checked, then refused, and the nonce is not remembered.
  test_hook::set_visible(*invited.nearby, false);
  {
    const base::UniqueFd client = testing::connect_raw("127.0.0.1", invited.port);
    testing::send_frame(client.get(), message);
    // Reading to the end also makes sure that the device is done with this attempt before it is
    // made visible.
    EXPECT_EQ(testing::read_to_end(client.get()), "");
  }
  test_hook::set_visible(*invited.nearby, true);

  // Visible: the same message is queued now, and its answer written.
  {
    const base::UniqueFd client = testing::connect_raw("127.0.0.1", invited.port);
    testing::send_frame(client.get(), message);
    // The invite gets onto the list only because the refusal before left no trace of the nonce.
    ASSERT_TRUE(nearby_answer_invite(*invited.nearby, wait_for_invite(*invited.nearby), std::nullopt));
    EXPECT_EQ(testing::read_to_end(client.get()), testing::framed(nearby_decline_json()));
  }
  // Once queued, never again, even after its answer.
  {
    const base::UniqueFd client = testing::connect_raw("127.0.0.1", invited.port);
    testing::send_frame(client.get(), message);
    EXPECT_EQ(testing::read_to_end(client.get()), "");
  }
  EXPECT_EQ(testing::pending_count(*invited.nearby), 0u);
}

// An answer could no longer reach a sender that has gone: its invite leaves the list long before
// the wait for the user runs out, while one whose sender still waits stays.
TEST(NearbyExchange, InviteWhoseSenderLeftLeavesTheList) {
  const Device invited = open_device(ListenOn::Loopback);
  // Declared outside the block below so that the connection stays open while the other one goes
  // away.
  base::UniqueFd staying = testing::connect_raw("127.0.0.1", invited.port);
  testing::send_frame(staying.get(), invite_text("staying"));
  const std::string staying_id = wait_for_invite(*invited.nearby, 0);
  {
    // Closes at the end of the block. The wait before that makes sure the invite was really
    // listed, so that its leaving is what gets tested.
    const base::UniqueFd leaving = testing::connect_raw("127.0.0.1", invited.port);
    testing::send_frame(leaving.get(), invite_text("leaving"));
    (void)wait_for_invite(*invited.nearby, 1);
  }
  EXPECT_TRUE(testing::wait_for_snapshot(*invited.nearby, [&](const NearbySnapshot& snapshot) {
    // The id is checked as well as the count, as removing the wrong one of the two would also
    // leave one.
    return snapshot.invites.size() == 1 && snapshot.invites[0].exchange_id == staying_id;
  }));
  ASSERT_TRUE(nearby_answer_invite(*invited.nearby, staying_id, std::nullopt));
  EXPECT_EQ(testing::read_to_end(staying.get()), testing::framed(nearby_decline_json()));
}

TEST(NearbyFrame, LimitsAndSocketFailuresOnARealConnection) {
  // No device is involved here; the frame functions run directly on an accepted connection.
  auto listener = platform::net::TcpListener::bind(ListenOn::Loopback, 0);
  ASSERT_TRUE(listener);
  struct Case {
    std::string sent;  // then the client closes
    Result<std::string> read;
  };
  const std::string largest(kNearbyFrameLimit, 'x');
  // The length is judged before the body is read: one byte too many in the header gives the range
  // error although only a single body byte follows. "ab" ends inside the four-byte length itself
  // and counts as an early close too.
  const Case cases[] = {
      {testing::framed("{}"), std::string("{}")},
      {testing::framed(largest), largest},
      {std::string("\0\0\0\0", 4), fail("frame length out of range")},
      {base::frame_header(static_cast<std::uint32_t>(kNearbyFrameLimit + 1)) + "x", fail("frame length out of range")},
      {base::frame_header(5) + "abc", fail("the connection closed early")},
      {"ab", fail("the connection closed early")},
  };
  for (const Case& c : cases) {
    base::UniqueFd client = testing::connect_raw("127.0.0.1", listener->port());
    // Written before the connection is accepted. The kernel completes the handshake and buffers
    // the bytes, so the largest frame has to fit into the socket buffers or this would block.
    ASSERT_TRUE(base::write_all(client.get(), c.sent));
    ::shutdown(client.get(), SHUT_WR);
    auto stream = listener->accept();
    ASSERT_TRUE(stream);
    EXPECT_EQ(nearby_read_frame(*stream, platform::net::deadline_after(60s)), c.read);
  }

  base::UniqueFd client = testing::connect_raw("127.0.0.1", listener->port());
  auto stream = listener->accept();
  ASSERT_TRUE(stream);
  // An oversized frame must fail before its header goes out, or the peer would read a length that
  // no body follows.
  EXPECT_EQ(nearby_write_frame(*stream, std::string(kNearbyFrameLimit + 1, 'y'), std::nullopt),
            fail("frame too large"));
  ASSERT_TRUE(nearby_write_frame(*stream, largest, std::nullopt));
  // Ends the stream for the client, whose read would otherwise wait on, since the accepted stream
  // is still in scope.
  stream->shutdown_both();
  // Only the frame that fit went out.
  EXPECT_EQ(testing::read_to_end(client.get()), testing::framed(largest));
}

}  // namespace
}  // namespace zarvi::nearby
