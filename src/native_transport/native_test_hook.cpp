/*
 * Lets tests break a lock the way a failing holder would and look at a session's state without
 * changing it. The functions for one session share a lookup that copies the session out under the
 * registry lock. The copy's handles still point to the registered session's transport, writer,
 * inbox and alive flag, so poisoning through the copy affects the real session. With a poisoned
 * registry the lookup finds nothing, as for an unknown id.
 */
#include "native_transport/native_test_hook.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zarvi::native_transport::test_hook {

namespace {

// A holder that leaves by an exception is what marks a Poisonable poisoned.
template <class T>
void poison(base::Poisonable<T>& value) {
  try {
    // The guard has to be alive when the exception is thrown, since it is released during
    // unwinding. Ignoring poison lets this run on a value that is already poisoned.
    auto guard = value.lock_ignoring_poison();
    throw std::runtime_error("holder failed midway");
  } catch (const std::runtime_error&) {
  }
}

std::optional<NativeSession> find(NativeSessions& sessions, std::string_view id) {
  auto registry = sessions.lock();
  if (!registry) return std::nullopt;
  auto found = std::find_if((*registry)->begin(), (*registry)->end(),
                            [&](const NativeSessionEntry& entry) { return entry.id == id; });
  if (found == (*registry)->end()) return std::nullopt;
  // Plain fields such as adopted are a snapshot of this moment; what sits behind the shared
  // handles stays live.
  return found->session;
}

}  // namespace

void poison_registry(NativeSessions& sessions) { poison(sessions.registry()); }

void poison_listener_state(NativeSessions& sessions) { poison(sessions.listener_state()); }

bool poison_session_lock(NativeSessions& sessions, std::string_view session_id, SessionLock which) {
  auto session = find(sessions, session_id);
  if (!session) return false;
  switch (which) {
    case SessionLock::Transport:
      poison(*session->transport);
      break;
    case SessionLock::Writer:
      poison(*session->writer);
      break;
    case SessionLock::Inbox:
      poison(session->inbox->entries);
      break;
  }
  return true;
}

std::optional<Adopted> adopted_of(NativeSessions& sessions, std::string_view session_id) {
  auto session = find(sessions, session_id);
  if (!session) return std::nullopt;
  return session->adopted;
}

bool is_alive(NativeSessions& sessions, std::string_view session_id) {
  auto session = find(sessions, session_id);
  return session && session->alive->load();
}

std::optional<InboxCounts> inbox_counts(NativeSessions& sessions, std::string_view session_id) {
  auto session = find(sessions, session_id);
  if (!session) return std::nullopt;
  // A poisoned inbox gives nothing instead of zeros, so counts of 0 and 0 mean an inbox that is
  // really empty.
  auto entries = session->inbox->entries.lock(kInboxPoisoned);
  if (!entries) return std::nullopt;
  return InboxCounts{.reliable = (*entries)->reliable.size(), .presence = (*entries)->presence.size()};
}

std::size_t buffered_bytes(NativeSessions& sessions) {
  // The inboxes are collected first and locked after the registry is released, so the two locks
  // are never held together. The sum is therefore not taken at one single instant, and a poisoned
  // inbox adds nothing to it.
  std::vector<std::shared_ptr<NativeInbox>> inboxes;
  if (auto registry = sessions.lock()) {
    for (const NativeSessionEntry& entry : **registry) inboxes.push_back(entry.session.inbox);
  }
  std::size_t total = 0;
  for (const auto& inbox : inboxes) {
    if (auto entries = inbox->entries.lock(kInboxPoisoned)) total += (*entries)->payload_bytes;
  }
  return total;
}

}  // namespace zarvi::native_transport::test_hook
