#include "app/gui_command_table.h"

#include <array>
#include <string>

#include "base/json_write.h"
#include "base/result.h"
#include "app/menu_commands.h"
#include "capture/capture_commands.h"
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
#include "web_access/remote_fetch_command.h"
#include "web_access/site_fetch_command.h"

namespace zarvi::app {

namespace {

using desktop_integration::DesktopEvents;

void desktop_poll_events_cmd(shell::App& app, shell::Invocation& call) {
  call.responder().resolve(desktop_integration::desktop_poll_events(app.state<DesktopEvents>()));
}

void desktop_read_file_cmd(shell::App& app, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> path = args.get<std::string>("path");
  if (!path) return call.responder().reject(std::move(path).error());
  // Up to 512 MiB read and turned into up to four times as much text: never on the main thread,
  // so the window and the other commands go on meanwhile.
  shell::answer_blocking(
      app.runtime(), std::move(call.responder()), "",
      [&events = app.state<DesktopEvents>(), path = std::move(*path)]() -> Result<std::string> {
        const std::string bytes = ZARVI_TRY(desktop_integration::desktop_read_file(events, path));
        return base::json_byte_array(bytes);
      },
      [](shell::Responder& responder, std::string json_text) { responder.resolve_json_text(std::move(json_text)); });
}

void remote_fetch_cmd(shell::App& app, shell::Invocation& call) {
  web_access::run_remote_fetch_command(app.runtime(), call);
}

void site_fetch_cmd(shell::App& app, shell::Invocation& call) { web_access::run_site_fetch_command(app.runtime(), call); }

void capture_page_cmd(shell::App& app, shell::Invocation& call) { capture::run_capture_page_command(app, call); }

void capture_page_pdf_cmd(shell::App& app, shell::Invocation& call) { capture::run_capture_page_pdf_command(app, call); }

// The nearby commands work on the process's one nearby exchange, which lives until the process ends.
void nearby_poll_cmd(shell::App&, shell::Invocation& call) { nearby::nearby_poll_command(*nearby::nearby_process(), call); }
void nearby_exchange_invite_cmd(shell::App& app, shell::Invocation& call) {
  nearby::nearby_exchange_invite_command(nearby::nearby_process(), app.runtime(), call);
}
void nearby_send_reply_cmd(shell::App&, shell::Invocation& call) {
  nearby::nearby_send_reply_command(*nearby::nearby_process(), call);
}
void nearby_decline_cmd(shell::App&, shell::Invocation& call) {
  nearby::nearby_decline_command(*nearby::nearby_process(), call);
}
void nearby_set_visible_cmd(shell::App&, shell::Invocation& call) {
  discovery::nearby_set_visible_command(*discovery::nearby_discovery_process(), call);
}
void nearby_hide_cmd(shell::App&, shell::Invocation& call) {
  discovery::nearby_hide_command(*discovery::nearby_discovery_process(), call);
}
void nearby_browse_cmd(shell::App&, shell::Invocation& call) {
  discovery::nearby_browse_command(*discovery::nearby_discovery_process(), call);
}

constexpr std::array kCommands{
    GuiCommand{.name = "desktop_read_file", .runs = Runs::InDispatcher, .entry = desktop_read_file_cmd},
    GuiCommand{.name = "desktop_poll_events", .runs = Runs::InDispatcher, .entry = desktop_poll_events_cmd},
    GuiCommand{.name = "desktop_note_export", .runs = Runs::InDispatcher,
               .entry = desktop_integration::desktop_note_export_command},
    // Hands its session-bus call to the blocking pool.
    GuiCommand{.name = "desktop_reveal_export", .runs = Runs::InDispatcher,
               .entry = desktop_integration::desktop_reveal_export_command},
    GuiCommand{.name = "desktop_hotfolder_set", .runs = Runs::InDispatcher,
               .entry = desktop_integration::desktop_hotfolder_set_command},
    GuiCommand{.name = "desktop_read_accent", .runs = Runs::Task, .entry = desktop_integration::desktop_read_accent_command},
    GuiCommand{.name = "desktop_pick_color", .runs = Runs::Task, .entry = desktop_integration::desktop_pick_color_command},
    GuiCommand{.name = "desktop_set_wallpaper", .runs = Runs::Task,
               .entry = desktop_integration::desktop_set_wallpaper_command},
    GuiCommand{.name = "desktop_set_wallpaper_bytes", .runs = Runs::Task,
               .entry = desktop_integration::desktop_set_wallpaper_bytes_command},
    GuiCommand{.name = "remote_fetch", .runs = Runs::Task, .entry = remote_fetch_cmd},
    GuiCommand{.name = "site_fetch", .runs = Runs::Task, .entry = site_fetch_cmd},
    GuiCommand{.name = "oauth_open", .runs = Runs::InDispatcher, .entry = web_access::oauth_open_command},
    GuiCommand{.name = "oauth_listen", .runs = Runs::InDispatcher, .entry = web_access::oauth_listen_command},
    GuiCommand{.name = "oauth_wait", .runs = Runs::Task, .entry = web_access::oauth_wait_command},
    GuiCommand{.name = "capture_page", .runs = Runs::Task, .entry = capture_page_cmd},
    GuiCommand{.name = "capture_page_pdf", .runs = Runs::Task, .entry = capture_page_pdf_cmd},
    GuiCommand{.name = "capture_signin_open", .runs = Runs::Task, .entry = capture::capture_signin_open},
    GuiCommand{.name = "capture_clear_session", .runs = Runs::Task, .entry = capture::capture_clear_session},
    GuiCommand{.name = "capture_session_active", .runs = Runs::InDispatcher, .entry = capture::capture_session_active},
    GuiCommand{.name = "reword_probe", .runs = Runs::InDispatcher, .entry = reword::reword_probe_command},
    GuiCommand{.name = "reword_put_file", .runs = Runs::Task, .entry = reword::reword_put_file_command},
    GuiCommand{.name = "reword_clear", .runs = Runs::Task, .entry = reword::reword_clear_command},
    GuiCommand{.name = "reword_generate", .runs = Runs::Task, .entry = reword::reword_generate_command},
    GuiCommand{.name = "nearby_poll", .runs = Runs::InDispatcher, .entry = nearby_poll_cmd},
    GuiCommand{.name = "nearby_exchange_invite", .runs = Runs::Task, .entry = nearby_exchange_invite_cmd},
    GuiCommand{.name = "nearby_send_reply", .runs = Runs::InDispatcher, .entry = nearby_send_reply_cmd},
    GuiCommand{.name = "nearby_decline", .runs = Runs::InDispatcher, .entry = nearby_decline_cmd},
    GuiCommand{.name = "nearby_set_visible", .runs = Runs::InDispatcher, .entry = nearby_set_visible_cmd},
    GuiCommand{.name = "nearby_hide", .runs = Runs::InDispatcher, .entry = nearby_hide_cmd},
    GuiCommand{.name = "nearby_browse", .runs = Runs::InDispatcher, .entry = nearby_browse_cmd},
    // Connect hands its network wait to the blocking pool; send and close are entered into their
    // session's outbox here, in the order of the calls, and run from there on the blocking pool.
    GuiCommand{.name = "native_connect", .runs = Runs::InDispatcher, .entry = native_transport::native_connect_entry},
    GuiCommand{.name = "native_send", .runs = Runs::InDispatcher, .entry = native_transport::native_send_entry},
    GuiCommand{.name = "native_recv", .runs = Runs::InDispatcher, .entry = native_transport::native_recv_entry},
    GuiCommand{.name = "native_adopt", .runs = Runs::InDispatcher, .entry = native_transport::native_adopt_entry},
    GuiCommand{.name = "native_close", .runs = Runs::InDispatcher, .entry = native_transport::native_close_entry},
    GuiCommand{.name = "native_plate", .runs = Runs::InDispatcher, .entry = native_transport::native_plate_entry},
    GuiCommand{.name = "native_poll_inbound", .runs = Runs::InDispatcher,
               .entry = native_transport::native_poll_inbound_entry},
    GuiCommand{.name = "set_menu_data", .runs = Runs::InDispatcher, .entry = set_menu_data_command},
};

}  // namespace

std::span<const GuiCommand> gui_command_table() noexcept { return kCommands; }

const GuiCommand* find_gui_command(std::string_view name) noexcept {
  for (const GuiCommand& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace zarvi::app
