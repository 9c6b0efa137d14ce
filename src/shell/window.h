// A window of the application and the one webview it holds (both carry the window's label). A
// Window is a handle: copies refer to the same window, and once the window is destroyed every
// operation answers "window not found". Window operations belong to the main thread (calling
// them elsewhere is a programming error, exit 101); post_to_main gets there from other threads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/bytes.h"
#include "shell/web_process_end.h"
#include "shell/webview_id.h"
#include "shell/window_config.h"

namespace zarvi::shell {

struct WindowImpl;

// The JSON text of the value a script gave back (undefined as "null"), or the error.
using EvaluateCallback = std::move_only_function<void(Result<std::string>)>;
using SnapshotCallback = std::move_only_function<void(Result<Bytes>)>;

class Window {
 public:
  explicit Window(std::shared_ptr<WindowImpl> impl) noexcept;

  [[nodiscard]] const std::string& label() const noexcept;
  [[nodiscard]] WebviewId webview_id() const noexcept;
  [[nodiscard]] bool exists() const noexcept;

  [[nodiscard]] Result<void> set_title(std::string_view title);
  [[nodiscard]] Result<std::string> title() const;
  [[nodiscard]] Result<void> show();
  [[nodiscard]] Result<void> hide();
  [[nodiscard]] Result<bool> is_visible() const;
  // Brings a minimized window back.
  [[nodiscard]] Result<void> unminimize();
  // Shows the window, raises it and gives its webview the keyboard focus.
  [[nodiscard]] Result<void> focus();
  [[nodiscard]] Result<void> set_size(Size inner_size);
  [[nodiscard]] Result<Size> size() const;
  [[nodiscard]] Result<void> set_min_size(std::optional<Size> min_size);
  [[nodiscard]] Result<void> set_position(Position position);
  [[nodiscard]] Result<Position> position() const;
  // The address of the page shown now.
  [[nodiscard]] Result<std::string> url() const;
  // Loads the page shown again; after its web process ended, in a new one.
  [[nodiscard]] Result<void> reload();
  // Shows a document of the program's own in place of the page. It has no address of the
  // application origin, so it gets no bridge; the window's navigation handler still decides.
  [[nodiscard]] Result<void> load_html(std::string_view html);

  // Runs a script in the top frame, without waiting for it.
  [[nodiscard]] Result<void> eval(std::string_view script);
  // Runs `function_body` as the body of an async function in the top frame (it may await and
  // return a value) and calls `done` on the main thread with the result.
  void evaluate(std::string_view function_body, EvaluateCallback done);
  // A PNG of the visible part of the page, on the main thread.
  void snapshot_png(SnapshotCallback done);

  // Asks the window to close, as when the user closes it: the application ends when that leaves
  // no window.
  [[nodiscard]] Result<void> close();
  // Removes the window and its webview at once; never ends the application.
  [[nodiscard]] Result<void> destroy();

  [[nodiscard]] const std::shared_ptr<WindowImpl>& impl() const noexcept { return impl_; }

 private:
  std::shared_ptr<WindowImpl> impl_;
};

enum class Navigation { Allow, Deny };

enum class WindowEventKind { Destroyed };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Destroyed;
};

// A page's window.open, as the new-window handler sees it.
struct NewWindowRequest {
  std::string url;
  // What the new window's config carries in `popup_of` so that it becomes the page's popup.
  PopupOf popup_of{};
};

// The program's say over what happens in a window, all called on the main thread. None of them
// may destroy the window they are called for before they return (post_to_main for that).
struct WindowHandlers {
  // Answers a page's window.open with a window built for it (config.popup_of from the request),
  // or refuses with nullopt. Absent: every request is refused.
  std::function<std::optional<Window>(const NewWindowRequest&)> on_new_window{};
  // The top frame's navigations, by their whole address. Absent: all are allowed.
  std::function<Navigation(const std::string& url)> on_navigation{};
  std::function<void(Window&, const std::string& title)> on_title_changed{};
  // The web process behind the window's page ended, whatever ended it: the window stays blank
  // until something is loaded again (Window::reload, Window::load_html). Absent: it stays blank.
  std::function<void(Window&, WebProcessEnd)> on_web_process_ended{};
  // Destroyed comes while the window's webview is still whole, before the window leaves the
  // application's registry.
  std::function<void(const WindowEvent&)> on_event{};
};

}  // namespace zarvi::shell
