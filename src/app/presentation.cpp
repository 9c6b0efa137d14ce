/*
 * Gives a page one blank companion window and steers that window until it ends. The opener's
 * handlers pass its window.open request to open_presentation_controls, which builds the window
 * with two init scripts and handlers of its own. Close and focus calls on it then arrive as
 * navigations to special addresses, which the navigation handler turns into window actions. No
 * window handle is stored: each later step looks the window up by label in the app, so a window
 * that has already gone is just not found.
 */
#include "app/presentation.h"

#include <cstdio>

namespace zarvi::app {

namespace {

// The opener's close() and focus() of its popup run these (the two share an origin).
constexpr std::string_view kRedirect = R"JS((function () {
  "use strict";
  window.close = function () { window.location.href = "zarvi-presentation://close"; };
  window.focus = function () { window.location.href = "zarvi-presentation://focus"; };
})();)JS";

// Page commands from here must go over the bridge, which carries this window's own label.
constexpr std::string_view kFetchGuard = R"JS((function () {
  "use strict";
  var pageFetch = window.fetch;
  window.fetch = function (input, init) {
    var address = input !== null && typeof input === "object" && "url" in input ? input.url : String(input);
    if (/^\s*ipc:/i.test(String(address))) {
      return Promise.reject(new TypeError("Private controls use message IPC"));
    }
    return pageFetch.apply(this, arguments);
  };
})();)JS";

constexpr shell::Size kMinimumSize{.width = 360, .height = 480};

}  // namespace

std::string_view presentation_redirect_script() noexcept { return kRedirect; }

std::string_view presentation_fetch_guard_script() noexcept { return kFetchGuard; }

shell::WindowHandlers presentation_opener_handlers(shell::App& app) {
  return shell::WindowHandlers{
      .on_new_window = [&app](const shell::NewWindowRequest& request) { return open_presentation_controls(app, request); },
      .on_event = [&app](const shell::WindowEvent& event) { presentation_on_opener_event(app, event); },
  };
}

std::optional<shell::Window> open_presentation_controls(shell::App& app, const shell::NewWindowRequest& request) {
  // The comparison is exact: an empty address or "about:blank#x" gets no window either.
  if (request.url != "about:blank") return std::nullopt;
  // One window at a time: while the label is taken, a second request gets nullopt and the first
  // window stays as it is.
  if (app.window(kPresentationLabel)) return std::nullopt;
  shell::WindowConfig config{
      .label = std::string(kPresentationLabel),
      .url = request.url,
      .title = "Presentation",
      .min_size = kMinimumSize,
      .menu_bar = shell::MenuBar::None,
      .popup_of = request.popup_of,
      .init_scripts = {std::string(kRedirect), std::string(kFetchGuard)},
  };
  // The window itself outlives neither handler: both look it up by label.
  shell::WindowHandlers handlers{
      .on_new_window = [](const shell::NewWindowRequest&) { return std::optional<shell::Window>(); },
      .on_navigation = [&app](const std::string& url) { return presentation_navigation_handler(app, url); },
      .on_title_changed = [](shell::Window& window,
                             const std::string& title) { std::ignore = window.set_title(title); },
  };
  Result<shell::Window> built = app.create_window(std::move(config), std::move(handlers));
  // A failed build is logged and then looks to the caller just like a refused request, since both
  // give nullopt.
  if (!built) {
    std::fprintf(stderr, "[presentation] private window could not open: %s\n", built.error().c_str());
    return std::nullopt;
  }
  return *built;
}

shell::Navigation presentation_navigation_handler(shell::App& app, const std::string& url) {
  if (url == "about:blank") return shell::Navigation::Allow;
  if (url == kPresentationClose) {
    // After the navigation's own signal: closing destroys the webview that asks.
    app.post_to_main([&app] {
      if (std::optional<shell::Window> window = app.window(kPresentationLabel)) std::ignore = window->close();
    });
  } else if (url == kPresentationFocus) {
    // The lookup belongs inside the task, because the window may go between posting and running.
    // Each result is ignored so that a failed unminimize does not keep the window from being shown
    // and focused.
    app.post_to_main([&app] {
      if (std::optional<shell::Window> window = app.window(kPresentationLabel)) {
        std::ignore = window->unminimize();
        std::ignore = window->show();
        std::ignore = window->focus();
      }
    });
  }
  // The two special addresses end here as well: they are commands, so the action is posted and the
  // blank page stays loaded. Any other address is denied with no action.
  return shell::Navigation::Deny;
}

void presentation_on_opener_event(shell::App& app, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::Destroyed) return;
  if (std::optional<shell::Window> window = app.window(kPresentationLabel)) std::ignore = window->destroy();
}

}  // namespace zarvi::app
