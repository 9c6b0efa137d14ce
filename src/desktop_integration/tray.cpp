/*
 * Builds the tray icon on demand and carries out its menu choices. desktop_ensure_tray_and_show
 * goes through build_once and then shows the window, whether or not the build worked. The
 * clipboard items finish later, in a handler that queues the route before showing the window.
 * TrayFlag is the shared state that keeps a second icon from being built.
 */
#include "desktop_integration/tray.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "desktop_integration/tray_menu.h"
#include "desktop_integration/tray_routes.h"

namespace zarvi::desktop_integration {

namespace {

void report_unavailable(std::string_view why) {
  // A string_view need not end in NUL, so the length is passed along.
  std::fprintf(stderr, "[desktop] tray unavailable: %.*s\n", static_cast<int>(why.size()), why.data());
}

void build_once(TrayFlag& flag, TrayDesktop& desktop) {
  bool expected = false;
  // The flag is claimed before building, so a call that comes in during the build skips it.
  if (!flag.built.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return;
  std::optional<std::string> failure;
  try {
    if (Result<void> built = desktop.build_tray(); !built) failure = std::move(built.error());
  } catch (...) {
    // The builder must not take the program down with it: no tray is all it costs.
    failure = std::string(kTrayLibraryMissing);
  }
  if (!failure) return;
  flag.built.store(false, std::memory_order_release);
  report_unavailable(*failure);
}

std::string text_or_empty(Result<std::string> read) { return read ? std::move(*read) : std::string(); }

}  // namespace

void desktop_ensure_tray_and_show(TrayFlag& flag, TrayDesktop& desktop) {
  build_once(flag, desktop);
  desktop.show_first_window();
}

void desktop_tray_menu_event(TrayFlag& flag, TrayDesktop& desktop, std::string_view item_id) {
  const std::optional<TrayItem> item = tray_item_from_id(item_id);
  if (!item) return;
  switch (*item) {
    case TrayItem::LensQr:
      desktop.read_clipboard_text([&flag, &desktop](Result<std::string> read) {
        // Text that gives no route queues nothing, but the window is still shown.
        if (std::optional<std::string> route = qr_code_route(text_or_empty(std::move(read)))) {
          desktop.events().push_event(DesktopEventKind::Navigate, std::move(*route));
        }
        desktop_ensure_tray_and_show(flag, desktop);
      });
      return;
    case TrayItem::LensColor:
      desktop.read_clipboard_text([&flag, &desktop](Result<std::string> read) {
        // An unreadable clipboard counts as empty text here, so an event is queued in either case.
        desktop.events().push_event(DesktopEventKind::Navigate, colour_lab_route(text_or_empty(std::move(read))));
        desktop_ensure_tray_and_show(flag, desktop);
      });
      return;
    case TrayItem::Open:
      desktop_ensure_tray_and_show(flag, desktop);
      return;
    case TrayItem::Quit:
      desktop.exit(0);
      return;
  }
}

}  // namespace zarvi::desktop_integration
