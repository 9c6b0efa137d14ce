/*
 * Connects the tray logic to the running application. ensure_and_show() comes first, because it
 * stores the application pointer that the window, exit and event-state methods use without a null
 * check. The tray logic then calls back through this object: build_tray() writes the icon file,
 * fills in the menu and creates the icon, and clicks return to the tray logic with the same flag.
 */
#include "app/gui_tray.h"

#include <string_view>
#include <utility>

#include "desktop_integration/tray_menu.h"
#include "platform/atomic_file.h"
#include "platform/private_folder.h"
#include "platform/single_instance.h"
#include "shell/clipboard.h"

namespace zarvi::app {

namespace {

namespace fs = std::filesystem;

// The shell's text for a missing window, which the tray build answers without an icon.
constexpr std::string_view kNoIcon = "window not found";

}  // namespace

void GuiTray::ensure_and_show(shell::App& app) {
  // Set before the call below, which receives this object and may use it at once.
  app_ = &app;
  desktop_integration::desktop_ensure_tray_and_show(flag_, *this);
}

Result<fs::path> GuiTray::icon_folder() {
  // Filled only after the file has been written, so a failed attempt is tried again on the next
  // call.
  if (icon_folder_) return *icon_folder_;
  const std::string png = ZARVI_TRY(shell::encode_rgba_png(
      std::string_view(reinterpret_cast<const char*>(source_.rgba.data()), source_.rgba.size()), source_.width,
      source_.height));
  // The runtime folder of the single-instance channel: only this user can enter it, so no one
  // else can swap the picture the tray host reads.
  const fs::path folder = platform::single_instance_folder(source_.identifier);
  // The folder has to exist before the icon file can be put into it.
  ZARVI_TRY(platform::ensure_private_folder(folder));
  ZARVI_TRY(platform::replace_file_atomically(folder / (std::string(desktop_integration::kTrayId) + ".png"), png,
                                              0600, platform::ExistingMode::Replace));
  icon_folder_ = folder;
  return folder;
}

Result<void> GuiTray::build_tray() {
  // Without pixels the build ends here, before any file is written.
  if (source_.rgba.empty()) return fail(std::string(kNoIcon));
  // The item callback keeps a bare `this`. icon_ is the last member declared, so the icon is
  // destroyed before the flag its callback uses.
  shell::TrayIconSpec spec{
      .id = std::string(desktop_integration::kTrayId),
      .icon_folder = ZARVI_TRY(icon_folder()),
      .icon_name = std::string(desktop_integration::kTrayId),
      .tooltip = std::string(desktop_integration::kTrayTooltip),
      .items = {},
      .on_item = [this](std::string_view id) { desktop_integration::desktop_tray_menu_event(flag_, *this, id); },
  };
  for (const desktop_integration::TrayItemEntry& entry : desktop_integration::kTrayItems) {
    spec.items.push_back({.id = std::string(entry.id), .text = std::string(entry.text)});
  }
  icon_ = ZARVI_TRY(shell::TrayIcon::create(std::move(spec)));
  return {};
}

void GuiTray::show_first_window() {
  std::optional<shell::Window> window = app_->first_window();
  // With no window there is nothing to show, and the call does nothing.
  if (!window) return;
  (void)window->show();
  (void)window->focus();
}

void GuiTray::read_clipboard_text(ClipboardTextHandler then) { shell::request_clipboard_text(std::move(then)); }

void GuiTray::exit(int code) { app_->exit(code); }

desktop_integration::DesktopEvents& GuiTray::events() {
  return app_->state<desktop_integration::DesktopEvents>();
}

}  // namespace zarvi::app
