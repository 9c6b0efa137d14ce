// Brings the render server up: the loopback listener, a fresh token, the discovery file, the idle
// watchdog and the server thread. The render application's setup hook calls this with its job
// host; nothing here needs the webview.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "automation/render/connection.h"
#include "automation/render/idle_watchdog.h"
#include "automation/render/job_host.h"
#include "automation/render/slot.h"
#include "base/result.h"
#include "platform/environment.h"

namespace zarvi::automation::render {

struct ServerOptions {
  Result<std::filesystem::path> app_data_dir;  // the folder that holds "render.json"
  std::string version;                         // the application's version text
  std::shared_ptr<RenderSlot> slot;            // the application's managed RenderSlot
  std::shared_ptr<JobHost> host;
  std::chrono::milliseconds idle_check_period = kIdleCheckPeriod;
  std::chrono::milliseconds socket_timeout = kSocketTimeout;
  platform::EnvironmentLookup env = platform::process_environment();
};

struct ServerStarted {
  std::uint16_t port = 0;
  std::filesystem::path endpoint_path;
};

// On success the server thread runs and, unless ZARVI_RENDER_IDLE is 0, the idle watchdog; the
// line "zarvi: render server listening on 127.0.0.1:{port} ({path})" is on standard error. On
// failure nothing was started and the error is the setup hook's message. From the moment the
// discovery file is written, SIGTERM and SIGINT take it away before the process ends.
[[nodiscard]] Result<ServerStarted> start_server(ServerOptions options);

}  // namespace zarvi::automation::render
