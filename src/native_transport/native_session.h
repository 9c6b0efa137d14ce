// One entry of the native session registry, and the inbox its frame pump fills. The transport
// state, the inbox and the alive flag are shared with the pump, so a removed record and a pump that
// still runs each keep what they use until both have let go.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/poisonable.h"
#include "base/serial_queue.h"
#include "native_transport/noise/transport_state.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::native_transport {

enum class Adopted { No, Yes };

inline constexpr const char* kInboxPoisoned = "inbox poisoned";
inline constexpr const char* kTxPoisoned = "tx poisoned";
inline constexpr const char* kWritePoisoned = "write poisoned";

struct NativeReliableEntry {
  std::uint8_t lane = 0;  // 1 (ops) or 3 (beam)
  std::string payload;
};

struct NativeInboxEntries {
  std::deque<NativeReliableEntry> reliable;  // ops and beam, in arrival order, bounded with back-pressure
  std::deque<std::string> presence;          // the newest presence payloads; the oldest drop out
  std::size_t payload_bytes = 0;             // of both queues together
  // Until the page adopts the session, a peer nobody asked for may fill only a small budget.
  bool adopted = false;
};

// Filled by the pump, drained by native_recv. `room` is where a pump waits while the reliable
// queue is full (or an un-adopted session's budget is spent); whoever drains, adopts or kills the
// session wakes it.
struct NativeInbox {
  base::Poisonable<NativeInboxEntries> entries;
  std::condition_variable room;
};

using SharedTransport = std::shared_ptr<base::Poisonable<noise::TransportState>>;
using SharedWriter = std::shared_ptr<base::Poisonable<platform::net::TcpStream>>;

struct NativeSession {
  std::vector<std::uint8_t> handshake_hash;
  SharedTransport transport;
  SharedWriter writer;
  // Another handle of the same connection, used only to shut it down in both directions.
  std::shared_ptr<platform::net::TcpStream> control;
  std::shared_ptr<NativeInbox> inbox;
  std::shared_ptr<std::atomic<bool>> alive;
  // Sends and the close run here, one at a time in the order the page called them, off the main
  // thread: each send seals and writes as one step, so nonces go out in order and frames never mix.
  std::shared_ptr<base::SerialQueue> outbox;
  std::uint64_t created_at_ms = 0;
  Adopted adopted = Adopted::No;
};

// Marks the session dead, shuts its connection down both ways and wakes a pump waiting for room;
// the pump then ends on its own.
void native_session_kill(const NativeSession& session);

}  // namespace zarvi::native_transport
