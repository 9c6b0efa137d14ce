/*
 * Runs both page commands through one template that takes the blocking capture and the writer of
 * its JSON as parameters. It finds the session, parses the arguments and creates the profile
 * folder before queuing work, and the first of these to fail rejects the call. The capture then
 * goes to answer_blocking, whose last callback turns the record into the answer's text.
 */
#include "capture/capture_commands.h"

#include <filesystem>
#include <string>
#include <utility>

#include "capture/capture_pipeline.h"
#include "capture/capture_profile.h"
#include "capture/capture_session.h"
#include "capture/capture_spec.h"
#include "shell/answer_blocking.h"
#include "shell/state_registry.h"

namespace zarvi::capture {

namespace {

// `Blocking` makes the record on the blocking pool; `write` turns it into the answer's JSON text.
template <class Blocking, class Write>
void run_capture_command(shell::App& app, shell::Invocation& call, Blocking blocking, Write write) {
  const CaptureSession* session = app.try_state<CaptureSession>();
  if (session == nullptr) {
    return call.responder().reject(shell::StateRegistry::not_managed_for_command_message("session", call.command()));
  }
  Result<CaptureSpec> spec = read_capture_spec(call.take_args());
  if (!spec) return call.responder().reject(std::move(spec).error());
  // Made on every call, also when the capture will not use it.
  Result<std::filesystem::path> profile_dir = capture_profile_dir_create(app.local_app_data_dir());
  if (!profile_dir) return call.responder().reject(std::move(profile_dir).error());

  // The capture closure owns what it uses: the session's two references are copied, the folder and
  // the spec moved in. It therefore needs neither `call` nor `session` after this function has
  // returned.
  shell::answer_blocking(
      app.runtime(), std::move(call.responder()), "capture task panicked: ",
      [refs = SessionRefs{.slot = session->slot, .signed_in = session->signed_in_this_run},
       profile_dir = std::move(*profile_dir), spec = std::move(*spec), blocking]() {
        return blocking(refs, profile_dir, spec);
      },
      [write](shell::Responder& responder, auto record) { responder.resolve_json_text(write(std::move(record))); });
}

}  // namespace

void run_capture_page_command(shell::App& app, shell::Invocation& call) {
  run_capture_command(app, call, capture_png_blocking, capture_png_result_to_json);
}

void run_capture_page_pdf_command(shell::App& app, shell::Invocation& call) {
  run_capture_command(app, call, capture_pdf_blocking, capture_pdf_result_to_json);
}

}  // namespace zarvi::capture
