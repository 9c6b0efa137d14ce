/*
 * Binds the main window's command names to functions and to the way each one runs, in one constant
 * array. Dispatch looks a name up there and runs its row with the application and the call; the
 * answer goes out through the call's responder. Commands whose own function takes something else,
 * such as a runtime, the DesktopEvents state or a process-wide nearby object, get a small adapter
 * with the entry's signature, while the others stand in their rows directly. The file-reading
 * adapter does more: it moves the responder to a blocking worker and returns without waiting for
 * the answer.
 */
#include "app/gui_command_table.h"

#include <array>
#include <string>

#include "base/json_write.h"
#include "base/result.h"
#include "app/menu_commands.h"
#include "automation/job_commands.h"
#include "capture/capture_session_commands.h"
#include "desktop_integration/colour_commands.h"
#include "desktop_integration/desktop_events.h"
#include "desktop_integration/desktop_poll_events.h"
#include "desktop_integration/desktop_read_file.h"
#include "desktop_integration/hot_folder_command.h"
#include "desktop_integration/recent_exports_commands.h"
#include "desktop_integration/wallpaper_commands.h"
#include "discovery/nearby_discovery_commands.h"
#include "native_transport/native_commands.h"
#include "nearby/nearby_commands.h"
#include "reword/reword_generate_command.h"
#include "reword/reword_staging_commands.h"
#include "shell/answer_blocking.h"
#include "web_access/oauth_commands.h"
#include "web_access/site_fetch_command.h"

namespace zarvi::app {

namespace {

using desktop_integration::DesktopEvents;
using shell::CommandRow;

// Answers within the call. The same DesktopEvents object receives the events made from launch
// arguments, so this poll is where the page picks them up.
void desktop_poll_events_cmd(shell::App& app, shell::Invocation& call) {
  call.responder().resolve(desktop_integration::desktop_poll_events(app.state<DesktopEvents>()));
}

// The answer is given in one of two places: an unusable argument is rejected here, while
// everything later belongs to the worker, which owns the responder from the move on. Nothing after
// answer_blocking may use call.responder(). The worker also holds a reference to DesktopEvents, so
// that state has to outlive the read and may be in use there while other commands run.
void desktop_read_file_cmd(shell::App& app, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> path = args.get<std::string>("path");
  // Has to come before the responder is moved and `path` is dereferenced: if the argument could
  // not be read as a string, there is no value to take.
  if (!path) return call.responder().reject(std::move(path).error());
  // Up to 512 MiB read and turned into up to four times as much text: never on the main thread,
  // so the window and the other commands go on meanwhile.
  shell::answer_blocking(
      app.runtime(), std::move(call.responder()), "",
      [&events = app.state<DesktopEvents>(), path = std::move(*path)]() -> Result<std::string> {
        // A failed read leaves the lambda here with its error, so the conversion below runs only
        // on bytes that were read.
        const std::string bytes = ZARVI_TRY(desktop_integration::desktop_read_file(events, path));
        // The text is built on the worker as well, since it can be larger than the file: a byte
        // such as 255 takes three digits and a comma. The answering step then receives ready JSON
        // text.
        return base::json_byte_array(bytes);
      },
      [](shell::Responder& responder, std::string json_text) { responder.resolve_json_text(std::move(json_text)); });
}

// The fetch needs the runtime and not the whole application, so the adapter passes on just that
// part.
void site_fetch_cmd(shell::App& app, shell::Invocation& call) { web_access::run_site_fetch_command(app.runtime(), call); }

// The nearby commands work on the process's one nearby exchange, which lives until the process ends.
void nearby_poll_cmd(shell::App&, shell::Invocation& call) { nearby::nearby_poll_command(*nearby::nearby_process(), call); }
// Unlike the other nearby adapters, this one passes on the handle itself instead of the object
// behind it, together with the runtime. Its row runs as a Task, while the other nearby rows run in
// the dispatcher.
void nearby_exchange_invite_cmd(shell::App& app, shell::Invocation& call) {
  nearby::nearby_exchange_invite_command(nearby::nearby_process(), app.runtime(), call);
}
void nearby_send_reply_cmd(shell::App&, shell::Invocation& call) {
  nearby::nearby_send_reply_command(*nearby::nearby_process(), call);
}
void nearby_decline_cmd(shell::App&, shell::Invocation& call) {
  nearby::nearby_decline_command(*nearby::nearby_process(), call);
}
// This adapter and the two after it work on the discovery object, which has its own process-wide
// accessor, and not on the exchange used by the adapters above.
void nearby_set_visible_cmd(shell::App&, shell::Invocation& call) {
  discovery::nearby_set_visible_command(*discovery::nearby_discovery_process(), call);
}
void nearby_hide_cmd(shell::App&, shell::Invocation& call) {
  discovery::nearby_hide_command(*discovery::nearby_discovery_process(), call);
}
void nearby_browse_cmd(shell::App&, shell::Invocation& call) {
  discovery::nearby_browse_command(*discovery::nearby_discovery_process(), call);
}

// Row count and element type are deduced, so adding a row needs no size change, and the rows taken
// from automation must be CommandRow values too. A name should appear once, because the lookup by
// name yields a single row. As an example, a call of "nearby_hide" finds its row, runs in the
// dispatcher and goes through nearby_hide_cmd to the discovery object. An InDispatcher entry with
// long work must hand it over itself, as desktop_read_file does.
constexpr std::array kCommands{
    CommandRow{.name = "desktop_read_file", .runs = shell::Runs::InDispatcher, .entry = desktop_read_file_cmd},
    CommandRow{.name = "desktop_poll_events", .runs = shell::Runs::InDispatcher, .entry = desktop_poll_events_cmd},
    CommandRow{.name = "desktop_note_export", .runs = shell::Runs::InDispatcher,
               .entry = desktop_integration::desktop_note_export_command},
    // Hands its session-bus call to the blocking pool.
    CommandRow{.name = "desktop_reveal_export", .runs = shell::Runs::InDispatcher,
               .entry = desktop_integration::desktop_reveal_export_command},
    CommandRow{.name = "desktop_hotfolder_set", .runs = shell::Runs::InDispatcher,
               .entry = desktop_integration::desktop_hotfolder_set_command},
    CommandRow{.name = "desktop_read_accent", .runs = shell::Runs::Task, .entry = desktop_integration::desktop_read_accent_command},
    CommandRow{.name = "desktop_pick_color", .runs = shell::Runs::Task, .entry = desktop_integration::desktop_pick_color_command},
    CommandRow{.name = "desktop_set_wallpaper", .runs = shell::Runs::Task,
               .entry = desktop_integration::desktop_set_wallpaper_command},
    CommandRow{.name = "desktop_set_wallpaper_bytes", .runs = shell::Runs::Task,
               .entry = desktop_integration::desktop_set_wallpaper_bytes_command},
    automation::kRemoteFetchRow,
    CommandRow{.name = "site_fetch", .runs = shell::Runs::Task, .entry = site_fetch_cmd},
    CommandRow{.name = "oauth_open", .runs = shell::Runs::InDispatcher, .entry = web_access::oauth_open_command},
    CommandRow{.name = "oauth_listen", .runs = shell::Runs::InDispatcher, .entry = web_access::oauth_listen_command},
    CommandRow{.name = "oauth_wait", .runs = shell::Runs::Task, .entry = web_access::oauth_wait_command},
    automation::kCapturePageRow,
    automation::kCapturePagePdfRow,
    CommandRow{.name = "capture_signin_open", .runs = shell::Runs::Task, .entry = capture::capture_signin_open},
    CommandRow{.name = "capture_clear_session", .runs = shell::Runs::Task, .entry = capture::capture_clear_session},
    CommandRow{.name = "capture_session_active", .runs = shell::Runs::InDispatcher, .entry = capture::capture_session_active},
    CommandRow{.name = "reword_probe", .runs = shell::Runs::InDispatcher, .entry = reword::reword_probe_command},
    CommandRow{.name = "reword_put_file", .runs = shell::Runs::Task, .entry = reword::reword_put_file_command},
    CommandRow{.name = "reword_clear", .runs = shell::Runs::Task, .entry = reword::reword_clear_command},
    CommandRow{.name = "reword_generate", .runs = shell::Runs::Task, .entry = reword::reword_generate_command},
    CommandRow{.name = "nearby_poll", .runs = shell::Runs::InDispatcher, .entry = nearby_poll_cmd},
    CommandRow{.name = "nearby_exchange_invite", .runs = shell::Runs::Task, .entry = nearby_exchange_invite_cmd},
    CommandRow{.name = "nearby_send_reply", .runs = shell::Runs::InDispatcher, .entry = nearby_send_reply_cmd},
    CommandRow{.name = "nearby_decline", .runs = shell::Runs::InDispatcher, .entry = nearby_decline_cmd},
    CommandRow{.name = "nearby_set_visible", .runs = shell::Runs::InDispatcher, .entry = nearby_set_visible_cmd},
    CommandRow{.name = "nearby_hide", .runs = shell::Runs::InDispatcher, .entry = nearby_hide_cmd},
    CommandRow{.name = "nearby_browse", .runs = shell::Runs::InDispatcher, .entry = nearby_browse_cmd},
    // Connect hands its network wait to the blocking pool; send and close are entered into their
    // session's outbox here, in the order of the calls, and run from there on the blocking pool.
    CommandRow{.name = "native_connect", .runs = shell::Runs::InDispatcher, .entry = native_transport::native_connect_entry},
    CommandRow{.name = "native_send", .runs = shell::Runs::InDispatcher, .entry = native_transport::native_send_entry},
    CommandRow{.name = "native_recv", .runs = shell::Runs::InDispatcher, .entry = native_transport::native_recv_entry},
    CommandRow{.name = "native_adopt", .runs = shell::Runs::InDispatcher, .entry = native_transport::native_adopt_entry},
    CommandRow{.name = "native_close", .runs = shell::Runs::InDispatcher, .entry = native_transport::native_close_entry},
    CommandRow{.name = "native_plate", .runs = shell::Runs::InDispatcher, .entry = native_transport::native_plate_entry},
    CommandRow{.name = "native_poll_inbound", .runs = shell::Runs::InDispatcher,
               .entry = native_transport::native_poll_inbound_entry},
    CommandRow{.name = "set_menu_data", .runs = shell::Runs::InDispatcher, .entry = set_menu_data_command},
};

}  // namespace

// The span views the constant array, which has static storage, so callers may keep it or a pointer
// to a row for as long as the program runs.
std::span<const shell::CommandRow> gui_command_table() noexcept { return kCommands; }

}  // namespace zarvi::app
