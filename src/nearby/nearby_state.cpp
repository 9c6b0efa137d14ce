/*
 * Checks a nonce against a bounded memory by linear search.
 */
#include "nearby/nearby_state.h"

#include <algorithm>

namespace zarvi::nearby {

bool nearby_note_nonce(std::deque<std::string>& recent_nonces, std::string_view nonce) {
  // A repeat keeps its old place, so seeing it again does not delay its removal.
  if (std::ranges::find(recent_nonces, nonce) != recent_nonces.end()) return false;
  if (recent_nonces.size() >= kMaxRecentNonces) recent_nonces.pop_front();
  recent_nonces.emplace_back(nonce);
  return true;
}

}  // namespace zarvi::nearby
