// Two devices on loopback for the native session tests: a responder registry whose listener the
// initiator's nearby table points at, an initiator registry, and a raw initiator that completes the
// handshake but registers nothing, so a test can write whatever frames it likes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "native_transport/native_handshake.h"
#include "native_transport/native_plaintext.h"
#include "native_transport/native_session_commands.h"
#include "native_transport/native_sessions.h"
#include "nearby/nearby.h"
#include "support/wait_until.h"

namespace zarvi::native_transport::testing {

inline constexpr const char* kPeerId = "desk";
inline constexpr std::chrono::seconds kWaitLimit{20};

// A wall clock a test sets by hand.
struct ManualClock {
  std::shared_ptr<std::atomic<std::uint64_t>> now = std::make_shared<std::atomic<std::uint64_t>>(1'000'000);
  [[nodiscard]] std::function<std::uint64_t()> reader() const {
    return [now = now] { return now->load(); };
  }
};

// Sessions answer within milliseconds: waits on them ask often.
inline constexpr std::chrono::milliseconds kWaitStep{2};
using zarvi::testing::wait_until;

[[nodiscard]] NativeEnvironment loopback_environment();

struct LoopbackPair {
  std::shared_ptr<NativeSessions> responder;
  std::shared_ptr<NativeSessions> initiator;
  std::shared_ptr<nearby::Nearby> nearby;  // the initiator's view: kPeerId at 127.0.0.1 and the transport port

  // Both registries on loopback; either environment may be replaced first.
  static LoopbackPair open(NativeEnvironment responder_environment = loopback_environment(),
                           NativeEnvironment initiator_environment = loopback_environment());

  // native_connect from the initiator, then the responder's inbound session once polling lists it;
  // both ids, or the failure (which fails the test).
  struct Ids {
    std::string initiator_id;
    std::string responder_id;
    std::string plate;
  };
  [[nodiscard]] Ids connect();

  // A handshake with the responder's listener whose initiator end is not registered anywhere,
  // and the responder's session for it.
  struct Raw {
    NativeLink link;
    std::string responder_id;
  };
  [[nodiscard]] Raw connect_raw();
};

// Writes one transport frame of this plaintext (a lane byte and a payload, or anything else),
// giving up after `limit`.
[[nodiscard]] Result<void> write_plaintext(NativeLink& link, std::string_view plaintext,
                                           std::chrono::milliseconds limit = kWaitLimit);
[[nodiscard]] Result<void> write_message(NativeLink& link, Lane lane, std::string_view payload,
                                         std::chrono::milliseconds limit = kWaitLimit);

// Reads and opens the next transport frame from the link.
[[nodiscard]] Result<NativeMessage> read_message(NativeLink& link);

// The error text, or "ok".
template <class T>
[[nodiscard]] std::string error_of(const Result<T>& result) {
  return result ? "ok" : result.error();
}

// The messages as (lane name, payload) pairs, for comparing in one expectation.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> lanes_and_payloads(
    const std::vector<NativeInboundMessage>& messages);

}  // namespace zarvi::native_transport::testing
