/*
 * Carries out the page's operations on sessions and turns their results into JSON. An operation
 * looks its session up under the registry lock; sending, closing and receiving then go on with
 * shared parts of the record after that lock is released. Sends and closes pass through the
 * session's outbox, which keeps them in order, while receiving empties the inbox the pump fills.
 * The blocking forms of send and close wrap the queued ones and wait for their answer.
 */
#include "native_transport/native_session_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <utility>

#include "base/base64.h"
#include "native_transport/native_plaintext.h"
#include "native_transport/native_plate.h"

namespace zarvi::native_transport {

namespace net = platform::net;

namespace {

// The pointer leads into the registry itself, so it may be used only while the caller holds the
// registry lock; null means the id is unknown.
NativeSession* find_session(NativeRegistry& registry, std::string_view id) {
  auto found =
      std::find_if(registry.begin(), registry.end(), [&](const NativeSessionEntry& entry) { return entry.id == id; });
  return found == registry.end() ? nullptr : &found->session;
}

// A copy of the record's shared parts, taken under the registry lock and used after it.
Result<NativeSession> shared_parts(NativeSessions& sessions, std::string_view id) {
  auto registry = ZARVI_TRY(sessions.lock());
  const NativeSession* session = find_session(*registry, id);
  if (session == nullptr) return fail("no such session");
  return *session;
}

// The frame of one message: the 4-byte big-endian length, then the ciphertext. The sending nonce
// advances as soon as the encryption succeeds.
Result<std::string> seal_frame(NativeSession& session, Lane lane, std::string_view payload) {
  // This lock ends with the function, before the socket write, so a slow peer does not keep the
  // pump from decrypting.
  auto transport = ZARVI_TRY(session.transport->lock(kTxPoisoned));
  const std::string plaintext = native_plaintext(lane, payload);
  // For a 5-byte payload the plaintext is 6 bytes and the frame 4 + 6 + 16 = 26. The ciphertext
  // starts at offset 4; the first four bytes stay zero until write_frame fills in the length, here
  // 22.
  std::string frame(4 + plaintext.size() + kNativeTagSize, '\0');
  auto sealed = transport->encrypt({reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()},
                                   {reinterpret_cast<std::uint8_t*>(frame.data() + 4), frame.size() - 4});
  if (!sealed) return fail("noise encrypt: " + std::move(sealed).error());
  return std::move(frame).substr(0, 4 + *sealed);
}

Result<void> write_frame(std::chrono::milliseconds write_timeout, NativeSession& session, std::string& frame) {
  const std::size_t length = frame.size() - 4;
  // The frame is already sealed here, so a refusal for size costs the session just as a failed
  // write does.
  if (length > kNativeSendFrameCap) return fail("frame exceeds cap");
  // Highest byte first: a length of 300 (0x012C) is written as 00 00 01 2C.
  for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
  auto writer = ZARVI_TRY(session.writer->lock(kWritePoisoned));
  auto written = writer->write_all(frame, net::deadline_after(write_timeout));
  if (!written) return fail(std::move(written).error().text);
  return {};
}

// One send's turn in the outbox: seal and write as one step.
Result<void> seal_and_write(NativeSession& session, Lane lane, std::string_view payload,
                            std::chrono::milliseconds write_timeout) {
  // Checked when the job's turn comes, not when it was queued, so a send that waited behind a
  // close fails before it uses a nonce.
  if (!session.alive->load()) return fail("session closed");
  // A failed encryption has not advanced the nonce, so it returns the error and leaves the session
  // running.
  std::string frame = ZARVI_TRY(seal_frame(session, lane, payload));
  // Past this point the peer expects this nonce next: a frame that does not go out whole leaves the
  // two ends out of step for good, so the session is ended rather than left to fail later.
  auto written = write_frame(write_timeout, session, frame);
  if (!written) native_session_kill(session);
  return written;
}

const NativeExecutor kRunHere = [](std::function<void()> job) { job(); };

}  // namespace

// The lane, the payload and the session are checked in that order before anything is queued. A
// failure there calls `done` on the caller's thread; otherwise the outbox job calls it with the
// result of the write.
void native_send_queued(NativeSessions& sessions, std::string_view session_id, std::string_view lane,
                        std::string_view data_base64, const NativeExecutor& run,
                        std::move_only_function<void(Result<void>)> done) {
  Result<Lane> lane_value = native_lane_from_name(lane);
  if (!lane_value) return done(fail(std::move(lane_value).error()));
  Result<std::string> payload = base::base64_decode_lenient(data_base64);
  if (!payload) return done(fail(std::move(payload).error()));
  Result<NativeSession> session = shared_parts(sessions, session_id);
  if (!session) return done(fail(std::move(session).error()));
  // Taken out first because the session moves into the job below; this pointer keeps the queue
  // alive during the call to enter.
  const std::shared_ptr<base::SerialQueue> outbox = session->outbox;
  outbox->enter(
      [session = std::move(*session), lane = *lane_value, payload = std::move(*payload),
       timeout = sessions.timings().write_timeout, done = std::move(done)]() mutable {
        done(seal_and_write(session, lane, payload, timeout));
      },
      run);
}

void native_close_queued(NativeSessions& sessions, std::string_view session_id, const NativeExecutor& run,
                         std::move_only_function<void()> done) {
  std::vector<NativeSession> removed;
  // The record leaves the registry before the close is queued: later sends find no such session,
  // while those already in the outbox keep their place ahead of the close. The lock ends with this
  // block, so the job never runs under it.
  if (auto registry = sessions.lock()) {
    removed = native_take_out(**registry, [&](const NativeSessionEntry& entry) { return entry.id == session_id; });
  }
  // An unknown id, or a registry that cannot be locked, counts as closed already.
  if (removed.empty()) return done();
  // Ids are unique, so there is one.
  const std::shared_ptr<base::SerialQueue> outbox = removed.front().outbox;
  outbox->enter(
      [removed = std::move(removed), done = std::move(done)]() mutable {
        for (const NativeSession& session : removed) native_session_kill(session);
        done();
      },
      run);
}

Result<NativeConnectReply> native_connect(NativeSessions& sessions, nearby::Nearby& nearby,
                                          const std::string& peer_id) {
  NativeLink link = ZARVI_TRY(native_initiate(nearby, peer_id));
  // Made before the link is moved into the registry, which takes the hash with it.
  std::string plate = native_plate_hex(link.handshake_hash);
  // This side asked for the connection, so the session starts adopted and never shows up in
  // native_poll_inbound.
  std::string id = ZARVI_TRY(sessions.register_session(std::move(link), Adopted::Yes));
  return NativeConnectReply{.session_id = std::move(id), .plate_hex = std::move(plate)};
}

Result<void> native_send(NativeSessions& sessions, std::string_view session_id, std::string_view lane,
                         std::string_view data_base64) {
  std::promise<Result<void>> answer;
  std::future<Result<void>> answered = answer.get_future();
  native_send_queued(sessions, session_id, lane, data_base64, kRunHere,
                     [&answer](Result<void> result) { answer.set_value(std::move(result)); });
  // The callback refers to `answer` on this stack, so the function must not return before the
  // callback has run; this wait ensures that.
  return answered.get();
}

Result<std::vector<NativeInboundMessage>> native_recv(NativeSessions& sessions, std::string_view session_id) {
  // The alive flag is not consulted, so messages filed before the connection ended can still be
  // fetched while the record exists.
  const NativeSession session = ZARVI_TRY(shared_parts(sessions, session_id));
  std::vector<NativeInboundMessage> messages;
  {
    auto entries = ZARVI_TRY(session.inbox->entries.lock(kInboxPoisoned));
    messages.reserve(entries->reliable.size() + entries->presence.size());
    for (NativeReliableEntry& entry : entries->reliable) {
      // The reliable queue holds only ops and beam, so whatever is not beam is ops.
      const Lane lane = entry.lane == native_lane_byte(Lane::Beam) ? Lane::Beam : Lane::Ops;
      messages.push_back(NativeInboundMessage{.lane = lane, .payload = std::move(entry.payload)});
    }
    for (std::string& payload : entries->presence) {
      messages.push_back(NativeInboundMessage{.lane = Lane::Presence, .payload = std::move(payload)});
    }
    entries->reliable.clear();
    entries->presence.clear();
    // The pump measures new payloads against this count, so it must drop to zero together with the
    // queues.
    entries->payload_bytes = 0;
  }
  // Sent after the inbox lock is released, so a pump waiting for room can take it at once.
  session.inbox->room.notify_all();
  return messages;
}

bool native_adopt(NativeSessions& sessions, std::string_view session_id) {
  // A session past its lifetime is gone whether or not a poll or the timer came first.
  sessions.sweep_unadopted();
  std::shared_ptr<NativeInbox> inbox;
  {
    auto registry = sessions.lock();
    if (!registry) return false;
    NativeSession* session = find_session(**registry, session_id);
    if (session == nullptr) return false;
    // Adoption is recorded twice: here for polling, and in the inbox for the pump, which does not
    // see this record.
    session->adopted = Adopted::Yes;
    inbox = session->inbox;
  }
  // The pump may wait on the small budget of an un-adopted session: the full limits apply now.
  if (auto entries = inbox->entries.lock(kInboxPoisoned)) (*entries)->adopted = true;
  inbox->room.notify_all();
  return true;
}

void native_close(NativeSessions& sessions, std::string_view session_id) {
  std::promise<void> closed;
  std::future<void> done = closed.get_future();
  native_close_queued(sessions, session_id, kRunHere, [&closed] { closed.set_value(); });
  done.get();
}

std::optional<std::string> native_plate(NativeSessions& sessions, std::string_view session_id) {
  auto registry = sessions.lock();
  if (!registry) return std::nullopt;
  const NativeSession* session = find_session(**registry, session_id);
  if (session == nullptr) return std::nullopt;
  return native_plate_hex(session->handshake_hash);
}

// Polling changes no flag, so a waiting session is listed again each time until it is adopted or
// removed. The sweep comes first to keep expired sessions out of the list.
std::vector<NativeConnectReply> native_poll_inbound(NativeSessions& sessions) {
  sessions.sweep_unadopted();

  std::vector<NativeConnectReply> inbound;
  auto registry = sessions.lock();
  if (!registry) return inbound;
  for (const NativeSessionEntry& entry : **registry) {
    if (entry.session.adopted == Adopted::Yes) continue;
    inbound.push_back(
        NativeConnectReply{.session_id = entry.id, .plate_hex = native_plate_hex(entry.session.handshake_hash)});
  }
  return inbound;
}

nlohmann::ordered_json native_connect_reply_json(const NativeConnectReply& reply) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["sessionId"] = reply.session_id;
  json["plateHex"] = reply.plate_hex;
  return json;
}

nlohmann::ordered_json native_connect_replies_json(const std::vector<NativeConnectReply>& replies) {
  // Made an array explicitly, so that no replies give [] and not null.
  nlohmann::ordered_json json = nlohmann::ordered_json::array();
  for (const NativeConnectReply& reply : replies) json.push_back(native_connect_reply_json(reply));
  return json;
}

// Builds the JSON by hand in one buffer of known size. Nothing needs escaping: the lane names are
// fixed and base64 has no quotes or backslashes.
std::string native_inbound_messages_text(std::vector<NativeInboundMessage> messages) {
  static constexpr std::string_view kLaneKey = R"({"lane":")";
  static constexpr std::string_view kDataKey = R"(","data":")";
  static constexpr std::string_view kEnd = R"("})";
  // Two brackets and the commas between messages. One ops message of 3 bytes adds 9 + 3 + 10 + 4 +
  // 2, which makes 30 in all.
  std::size_t size = 2 + (messages.empty() ? 0 : messages.size() - 1);
  for (const NativeInboundMessage& message : messages) {
    size += kLaneKey.size() + native_lane_name(message.lane).size() + kDataKey.size() +
            base::base64_encoded_size(message.payload.size()) + kEnd.size();
  }
  std::string text;
  text.reserve(size);
  text.push_back('[');
  for (NativeInboundMessage& message : messages) {
    if (text.size() > 1) text.push_back(',');
    text.append(kLaneKey).append(native_lane_name(message.lane)).append(kDataKey);
    base::base64_append(text, message.payload);
    text.append(kEnd);
    // Swapping with an empty string gives the payload's memory back at once, which clear() need
    // not do, so raw and encoded copies of the whole list are not held together.
    std::string().swap(message.payload);
  }
  text.push_back(']');
  return text;
}

}  // namespace zarvi::native_transport
