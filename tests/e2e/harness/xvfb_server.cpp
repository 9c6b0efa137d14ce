/*
 * Starts Xvfb and waits for the display number on the report pipe before it hands out an object,
 * so callers get a display name they can connect to. The object holds the process, while
 * screenshot and environment need only that name.
 */
#include "e2e/harness/xvfb_server.h"

#include <chrono>
#include <memory>

// Last: it brings in Xlib, whose macros (Status, None, Bool) other headers trip over.
#include <cairo-xlib.h>

namespace zarvi::e2e {

Result<std::unique_ptr<XvfbServer>> XvfbServer::start(const std::filesystem::path& log_file) {
  // The argument of -displayfd and report_fd must name the same descriptor; 3 is the first one
  // after the standard streams.
  constexpr int kDisplayFd = 3;
  testing::ChildProcess process = ZARVI_TRY(testing::ChildProcess::spawn(
      {.argv = {"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                "-noreset"},
       .in = testing::Stdio::null(),
       .out = testing::Stdio::null(),
       .err = testing::Stdio::file(log_file),
       .report_fd = kDisplayFd}));
  const std::optional<std::string> number = process.read_report_line(std::chrono::seconds(30));
  // Covers both a timeout and a server that ended early. A reported 99 becomes the display name
  // ":99".
  if (!number || number->empty()) return fail("Xvfb reported no display (see " + log_file.string() + ")");
  return std::unique_ptr<XvfbServer>(new XvfbServer(std::move(process), ":" + *number));
}

Result<void> XvfbServer::screenshot(const std::filesystem::path& png) const {
  const std::unique_ptr<Display, decltype(&XCloseDisplay)> connection(XOpenDisplay(display_.c_str()), &XCloseDisplay);
  if (!connection) return fail("could not connect to the X server " + display_);
  Display* const x = connection.get();
  const int screen = DefaultScreen(x);
  cairo_surface_t* const root = cairo_xlib_surface_create(x, RootWindow(x, screen), DefaultVisual(x, screen),
                                                          DisplayWidth(x, screen), DisplayHeight(x, screen));
  const cairo_status_t written = cairo_surface_write_to_png(root, png.c_str());
  // The surface uses the connection, so it must go before XCloseDisplay runs on return.
  cairo_surface_destroy(root);
  if (written != CAIRO_STATUS_SUCCESS) {
    return fail("could not take a screenshot of " + display_ + ": " + cairo_status_to_string(written));
  }
  return {};
}

std::vector<std::pair<std::string, std::string>> XvfbServer::environment() const {
  // The bus address is set to an unusable path rather than left out, because a missing one is what
  // triggers autolaunch.
  return {{"DISPLAY", display_},
          {"NO_AT_BRIDGE", "1"},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
}

}  // namespace zarvi::e2e
