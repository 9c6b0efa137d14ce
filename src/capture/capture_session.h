// CaptureSession: managed state of every application that captures pages: the visible sign-in
// browser this process launched (none at start) and whether one was opened in this run. The
// browser type comes with page capture.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace zarvi::capture {

class SigninBrowser;

struct CaptureSession {
  std::mutex mutex;
  std::shared_ptr<SigninBrowser> browser;  // under `mutex`; shared_ptr: the type may stay incomplete
  // Written under `mutex`, read without it.
  std::atomic<bool> signed_in_this_run{false};
};

}  // namespace zarvi::capture
