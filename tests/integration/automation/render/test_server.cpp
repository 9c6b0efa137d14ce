// A render server with the real protocol, connection handler, discovery file and idle watchdog,
// and a stand-in for the webview side (fake_host.h). The peer tests drive it from Python.
//
//   render_test_server [--idle-check-ms N] [--socket-timeout-ms N]
//
// "render.json" goes where the program puts it: $XDG_DATA_HOME/app.zarvi.Desktop (or
// ~/.local/share/…).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "automation/render/server_start.h"
#include "fake_host.h"
#include "platform/known_folders.h"

int main(int argc, char** argv) {
  using namespace zarvi::automation::render;
  std::chrono::milliseconds check_period = kIdleCheckPeriod;
  std::chrono::milliseconds socket_timeout = kSocketTimeout;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--idle-check-ms" && i + 1 < argc) {
      check_period = std::chrono::milliseconds(std::stoll(argv[++i]));
    } else if (std::string_view(argv[i]) == "--socket-timeout-ms" && i + 1 < argc) {
      socket_timeout = std::chrono::milliseconds(std::stoll(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--idle-check-ms N] [--socket-timeout-ms N]\n", argv[0]);
      return 64;
    }
  }

  auto slot = std::make_shared<RenderSlot>();
  auto started = start_server(ServerOptions{
      .app_data_dir = zarvi::platform::roaming_app_data_dir("app.zarvi.Desktop"),
      .version = "1.1.0",
      .slot = slot,
      .host = std::make_shared<testing::FakeJobHost>(slot),
      .idle_check_period = check_period,
      .socket_timeout = socket_timeout,
  });
  if (!started) {
    std::fprintf(stderr, "zarvi: %s\n", started.error().c_str());
    return 1;
  }
  for (;;) ::pause();
}
