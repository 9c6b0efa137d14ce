// Test-only seam: makes the registry's, the listener state's or one session's locks poisoned, as a
// holder that failed midway would, and stops the listener. Linked only into tests.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "native_transport/native_sessions.h"

namespace zarvi::native_transport::test_hook {

void poison_registry(NativeSessions& sessions);
void poison_listener_state(NativeSessions& sessions);

enum class SessionLock { Transport, Writer, Inbox };

// False when there is no such session (or the registry is poisoned).
[[nodiscard]] bool poison_session_lock(NativeSessions& sessions, std::string_view session_id, SessionLock which);

// The adopted flag as stored, or nothing for an unknown id.
[[nodiscard]] std::optional<Adopted> adopted_of(NativeSessions& sessions, std::string_view session_id);

// False for an unknown id; true when its alive flag is still set.
[[nodiscard]] bool is_alive(NativeSessions& sessions, std::string_view session_id);

struct InboxCounts {
  std::size_t reliable = 0;
  std::size_t presence = 0;
  friend bool operator==(const InboxCounts&, const InboxCounts&) = default;
};

// What waits in a session's inbox, without taking it; nothing for an unknown id or a poisoned lock.
[[nodiscard]] std::optional<InboxCounts> inbox_counts(NativeSessions& sessions, std::string_view session_id);

// The received payload bytes waiting in the inboxes of every registered session.
[[nodiscard]] std::size_t buffered_bytes(NativeSessions& sessions);

}  // namespace zarvi::native_transport::test_hook
