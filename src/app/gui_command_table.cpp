#include "app/gui_command_table.h"

#include <array>
#include <string>

#include "base/result.h"
#include "desktop_integration/desktop_events.h"
#include "desktop_integration/desktop_poll_events.h"
#include "desktop_integration/desktop_read_file.h"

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
  Result<std::string> bytes = desktop_integration::desktop_read_file(app.state<DesktopEvents>(), *path);
  if (!bytes) return call.responder().reject(std::move(bytes).error());
  call.responder().resolve_json_text(desktop_integration::byte_array_json_text(*bytes));
}

constexpr std::array kCommands{
    GuiCommand{.name = "desktop_read_file", .runs = Runs::InDispatcher, .entry = desktop_read_file_cmd},
    GuiCommand{.name = "desktop_poll_events", .runs = Runs::InDispatcher, .entry = desktop_poll_events_cmd},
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
