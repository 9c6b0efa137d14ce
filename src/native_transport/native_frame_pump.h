// The reader thread of one session: reads transport frames without a time limit, opens each under
// the transport lock and files its payload in the inbox by lane. Presence keeps only the newest
// entries; ops and beam wait for room, which throttles the peer through the connection's buffers.
// Until the page adopts the session, both also stay within a small budget of payload bytes.
// Any failure ends the pump with the session marked dead; what was filed stays receivable.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "native_transport/native_session.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::native_transport {

struct NativePumpState {
  std::shared_ptr<NativeInbox> inbox;
  std::shared_ptr<std::atomic<bool>> alive;
  platform::net::TcpStream reader;  // a handle of its own, used only for reading
  SharedTransport transport;
  std::chrono::milliseconds full_queue_wait{250};
};

// Returns when the session is dead; the reader handle closes with it.
void native_frame_pump(NativePumpState state);

}  // namespace zarvi::native_transport
