// The presentation window: the one companion window a page may open with
// window.open("about:blank"), labelled "presentation-controls". Its content comes from its
// opener; its own page commands are refused (they carry its label), close and focus from the
// opener reach it through two special addresses, and it goes when the main window goes.
#pragma once

#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/window.h"

namespace zarvi::app {

inline constexpr std::string_view kPresentationLabel = "presentation-controls";
inline constexpr std::string_view kPresentationClose = "zarvi-presentation://close";
inline constexpr std::string_view kPresentationFocus = "zarvi-presentation://focus";

// The two scripts that run in the presentation window before its page: the close and focus
// redirect, then the fetch guard.
[[nodiscard]] std::string_view presentation_redirect_script() noexcept;
[[nodiscard]] std::string_view presentation_fetch_guard_script() noexcept;

// The handlers a configured window gets: `open_presentation_controls` for its window.open and
// `presentation_on_opener_event` for its events. `app` outlives its windows.
[[nodiscard]] shell::WindowHandlers presentation_opener_handlers(shell::App& app);

[[nodiscard]] std::optional<shell::Window> open_presentation_controls(shell::App& app,
                                                                      const shell::NewWindowRequest& request);
[[nodiscard]] shell::Navigation presentation_navigation_handler(shell::App& app, const std::string& url);
void presentation_on_opener_event(shell::App& app, const shell::WindowEvent& event);

}  // namespace zarvi::app
