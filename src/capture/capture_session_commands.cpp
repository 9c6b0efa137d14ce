/*
 * Turns three page calls into work on the shared sign-in session. Opening and clearing settle
 * arguments and the profile path first, then hand the responder and a copy of the session to a
 * blocking task that does the slow browser and folder work. The activity query is answered in
 * place. Each call ends early when no session is registered.
 */
#include "capture/capture_session_commands.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "capture/capture_profile.h"
#include "capture/capture_session.h"
#include "capture/capture_signin.h"
#include "shell/answer_blocking.h"
#include "shell/state_registry.h"

namespace zarvi::capture {

namespace fs = std::filesystem;

namespace {

// The session, or null after answering the call: an application that never registered one (a
// job application) has no sign-in window to offer.
CaptureSession* session_or_reject(shell::App& app, shell::Invocation& call) {
  CaptureSession* session = app.try_state<CaptureSession>();
  if (session == nullptr) {
    call.responder().reject(shell::StateRegistry::not_managed_for_command_message("session", call.command()));
  }
  return session;
}

}  // namespace

void capture_signin_open(shell::App& app, shell::Invocation& call) {
  CaptureSession* session = session_or_reject(app, call);
  if (session == nullptr) return;
  const base::Args args = call.take_args();
  Result<std::string> url = args.get<std::string>("url");
  if (!url) return call.responder().reject(std::move(url).error());
  Result<std::optional<std::uint32_t>> width = args.get<std::optional<std::uint32_t>>("width");
  if (!width) return call.responder().reject(std::move(width).error());
  Result<std::optional<std::uint32_t>> height = args.get<std::optional<std::uint32_t>>("height");
  if (!height) return call.responder().reject(std::move(height).error());

  if (!signin_url_allowed(*url)) return call.responder().reject(std::string(kSigninUrlRefused));
  Result<fs::path> profile_dir = capture_profile_dir_create(app.local_app_data_dir());
  if (!profile_dir) return call.responder().reject(std::move(profile_dir).error());

  // The session is captured by value: its shared references keep the slot and flag alive while the
  // task runs. The window size is settled here too: width 100 with no height becomes 320 by 900.
  shell::answer_blocking(app.runtime(), std::move(call.responder()), "sign-in task panicked: ",
                         [profile_dir = std::move(*profile_dir), url = std::move(*url), session = *session,
                          window = signin_window_size(*width, *height)] {
                           return capture_signin_open_task(profile_dir, url, session, window);
                         });
}

void capture_clear_session(shell::App& app, shell::Invocation& call) {
  CaptureSession* session = session_or_reject(app, call);
  if (session == nullptr) return;
  // The variant that creates nothing: the task treats a missing folder as already cleared.
  Result<fs::path> profile_dir = capture_profile_dir(app.local_app_data_dir());
  if (!profile_dir) return call.responder().reject(std::move(profile_dir).error());

  shell::answer_blocking(app.runtime(), std::move(call.responder()), "clear task panicked: ",
                         [profile_dir = std::move(*profile_dir), session = *session] {
                           return capture_clear_session_task(profile_dir, session);
                         });
}

void capture_session_active(shell::App& app, shell::Invocation& call) {
  CaptureSession* session = session_or_reject(app, call);
  if (session == nullptr) return;
  // Reads the atomic flag without the slot lock, so a sign-in task still holding that lock cannot
  // stall the dispatcher. A path error yields false here, not a rejection.
  call.responder().resolve(
      capture_session_active(*session->signed_in_this_run, capture_profile_dir(app.local_app_data_dir())));
}

}  // namespace zarvi::capture
