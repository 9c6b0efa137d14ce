// The page commands of the sign-in window, for the main window's dispatcher only (job processes do
// not route them): each reads its arguments, answers an argument error before any work, finds the
// managed CaptureSession and answers exactly once.
#pragma once

#include "shell/app.h"
#include "shell/invocation.h"

namespace zarvi::capture {

// A task: `url` (string), `width` and `height` (optional u32, null as absent). Opens or reuses
// the sign-in window on the blocking pool; answers null or a message.
void capture_signin_open(shell::App& app, shell::Invocation& call);

// A task: ends the sign-in window and removes the saved profile; answers null or a message.
void capture_clear_session(shell::App& app, shell::Invocation& call);

// In the dispatcher: true or false, from the flag or one metadata read.
void capture_session_active(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::capture
