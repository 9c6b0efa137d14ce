// How a window is made: its label, the page it shows, its title, size and place, whether it is
// shown and takes the focus, and the scripts that run before the page's own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/webview_id.h"

namespace zarvi::shell {

// Logical pixels.
struct Size {
  int width = 0;
  int height = 0;
};

struct Position {
  int x = 0;
  int y = 0;
};

enum class Visibility { Shown, Hidden };
enum class Focus { Take, Leave };
enum class Resizable { Yes, No };
enum class Decorations { Yes, No };
enum class Centered { Yes, No };
// An off-screen window renders, runs timers and takes snapshots like any other, but never
// appears on a screen (tool jobs); it still needs a display connection.
enum class Surface { Screen, Offscreen };
// Whether the window shows the application menu (when the application has one).
enum class MenuBar { App, None };

// A window that a page asked for with window.open: the shell attaches its webview to the
// opener's, and gives it the size and place the page asked for when it shows it.
struct PopupOf {
  WebviewId opener{};
};

struct WindowConfig {
  std::string label{};
  // A page of the application origin ("index.html#/tool/qr-code?x=1"), or an address with a
  // scheme ("about:blank") used as it is.
  std::string url = "index.html";
  std::string title{};
  Size size{800, 600};  // the inner (content) size
  std::optional<Size> min_size{};
  std::optional<Size> max_size{};
  std::optional<Position> position{};
  Centered centered = Centered::No;
  Visibility visibility = Visibility::Shown;
  Focus focus = Focus::Take;
  Resizable resizable = Resizable::Yes;
  Decorations decorations = Decorations::Yes;
  Surface surface = Surface::Screen;
  MenuBar menu_bar = MenuBar::App;
  // Set only inside a new-window handler, for the window that answers the request. Its init
  // scripts then run only in a top-level about:blank document that an application page opened
  // (a popup shares its opener's scripts), and the bridge is given to that document too.
  std::optional<PopupOf> popup_of{};
  // Run at document start in the top frame, in this order, before the page's scripts.
  std::vector<std::string> init_scripts{};
  // Called on the main thread when the window's page cannot be loaded (not for a load that a
  // newer one replaced), with the reason WebKit gives.
  std::function<void(const std::string& reason)> on_load_failed{};
};

}  // namespace zarvi::shell
