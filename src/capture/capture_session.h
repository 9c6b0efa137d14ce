// CaptureSession: managed state of every application that captures pages: the slot holding the
// visible sign-in browser this process launched (none at start) and the flag that says a sign-in
// browser is held. Both are shared references, so a blocking task can keep them beyond the
// command that started it.
#pragma once

#include <atomic>
#include <memory>

#include "base/poisonable.h"

namespace zarvi::capture {

namespace devtools {
class Browser;
}

struct SigninSlot {
  // Releasing the last reference ends the browser. shared_ptr: the type may stay incomplete here.
  std::shared_ptr<devtools::Browser> browser;
};

// NOTE: the sign-in and clearing tasks and the captures take the slot over even when an earlier
// holder left it poisoned (lock_ignoring_poison): a stale browser is replaced or dropped by
// them, and refusing every later sign-in would leave the user no way out.
using SigninSlotLock = base::Poisonable<SigninSlot>;

struct CaptureSession {
  std::shared_ptr<SigninSlotLock> slot = std::make_shared<SigninSlotLock>();
  // Written only while the slot is locked, read without the lock; set exactly while the slot
  // holds a browser.
  std::shared_ptr<std::atomic<bool>> signed_in_this_run = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace zarvi::capture
