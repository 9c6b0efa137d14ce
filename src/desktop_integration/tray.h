// The tray icon and its clipboard actions. The icon is built the first time the window is brought
// to the front (at start, at each second launch, and by the tray's own actions); a failed build is
// reported and tried again at the next such call. Menu actions reach the page as "navigate"
// desktop events. The desktop side (the indicator, the clipboard, the windows, the exit) comes
// through TrayDesktop, so this logic holds no toolkit code.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "desktop_integration/desktop_events.h"

namespace zarvi::desktop_integration {

// The line printed when the indicator library cannot be had, after "[desktop] tray unavailable: ".
inline constexpr std::string_view kTrayLibraryMissing = "the appindicator library could not be loaded";

// What the tray needs of the desktop. All calls come on the main thread.
class TrayDesktop {
 public:
  using ClipboardTextHandler = std::function<void(Result<std::string>)>;

  virtual ~TrayDesktop() = default;

  // Builds the icon (kTrayId, the default window icon, kTrayTooltip, kTrayItems) and keeps it for
  // the rest of the process; each chosen item goes to desktop_tray_menu_event. Throwing counts as
  // the indicator library being unusable.
  [[nodiscard]] virtual Result<void> build_tray() = 0;
  // Shows, then focuses the first window, if there is one; failures are ignored.
  virtual void show_first_window() = 0;
  // The clipboard's text, or why there is none; `then` runs later, on the main thread.
  virtual void read_clipboard_text(ClipboardTextHandler then) = 0;
  // Ends the application through its one exit path.
  virtual void exit(int code) = 0;
  [[nodiscard]] virtual DesktopEvents& events() = 0;
};

// Set while a tray icon is built or being built; cleared again after a failed build.
struct TrayFlag {
  std::atomic<bool> built{false};
};

// Builds the tray unless `flag` says it is there, then shows and focuses the first window.
// A failed build is written to standard error ("[desktop] tray unavailable: …").
void desktop_ensure_tray_and_show(TrayFlag& flag, TrayDesktop& desktop);

// The tray's menu handler: "lens-qr", "lens-color", "open", "quit"; other ids do nothing.
void desktop_tray_menu_event(TrayFlag& flag, TrayDesktop& desktop, std::string_view item_id);

}  // namespace zarvi::desktop_integration
