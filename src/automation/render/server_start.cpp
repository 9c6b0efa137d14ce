#include "automation/render/server_start.h"

#include <unistd.h>

#include "automation/render/activity.h"
#include "automation/render/connection.h"
#include "automation/render/endpoint_file.h"
#include "automation/render/endpoint_record.h"
#include "automation/render/listener.h"
#include "automation/render/process_exit.h"
#include "automation/render/token.h"

namespace zarvi::automation {

Result<RenderServerStarted> render_start_server(RenderServerOptions options) {
  platform::net::TcpListener listener = ZARVI_TRY(render_listen());
  const std::uint16_t port = listener.port();
  std::string token = render_new_token();
  const std::filesystem::path path = ZARVI_TRY(render_endpoint_path(options.app_data_dir));
  ZARVI_TRY(render_write_endpoint_file(path, port, token, options.version));
  render_record_endpoint_file(path, token);
  // From here an end by SIGTERM or SIGINT takes the file away instead of leaving it to name a
  // dead port.
  render_end_on_signals();

  RenderActivity& activity = render_activity();
  activity.touch();
  render_start_idle_watchdog(render_idle_limit_secs(options.env), activity, options.idle_check_period);

  const std::string line = "zarvi: render server listening on 127.0.0.1:" + std::to_string(port) +
                           " (" + path.string() + ")\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());

  auto service = std::make_shared<const RenderService>(RenderService{
      .token = std::move(token),
      .version = std::move(options.version),
      .slot = std::move(options.slot),
      .host = std::move(options.host),
      .activity = &activity,
      .env = std::move(options.env),
      .socket_timeout = options.socket_timeout,
  });
  render_start_server_thread(std::move(service), std::move(listener));
  return RenderServerStarted{port, path};
}

}  // namespace zarvi::automation
