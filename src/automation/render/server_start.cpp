/*
 * Starts the server in an order where each step uses the one before: the listener yields the port,
 * the discovery file publishes port and token, and only then do the watchdog and the server thread
 * start. The steps that can return an error come first, so a failure leaves neither of those two
 * running.
 */
#include "automation/render/server_start.h"

#include <unistd.h>

#include "automation/render/activity.h"
#include "automation/render/connection.h"
#include "automation/render/endpoint_file.h"
#include "automation/render/endpoint_record.h"
#include "automation/render/listener.h"
#include "automation/render/process_exit.h"
#include "automation/render/token.h"

namespace zarvi::automation::render {

Result<ServerStarted> start_server(ServerOptions options) {
  platform::net::TcpListener listener = ZARVI_TRY(listen_on_loopback());
  const std::uint16_t port = listener.port();
  std::string token = new_token();
  const std::filesystem::path path = ZARVI_TRY(endpoint_path(options.app_data_dir));
  ZARVI_TRY(write_endpoint_file(path, port, token, options.version));
  record_endpoint_file(path, token);
  // From here an end by SIGTERM or SIGINT takes the file away instead of leaving it to name a
  // dead port.
  end_on_signals();

  Activity& activity = process_activity();
  activity.touch();
  start_idle_watchdog(idle_limit_secs(options.env), activity, options.idle_check_period);

  const std::string line = "zarvi: render server listening on 127.0.0.1:" + std::to_string(port) +
                           " (" + path.string() + ")\n";
  // The result is ignored: without a readable standard error the server still starts, and the port
  // is in the discovery file.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());

  // Token and version are moved from here on, so the discovery file had to be written and recorded
  // earlier.
  auto service = std::make_shared<const Service>(Service{
      .token = std::move(token),
      .version = std::move(options.version),
      .slot = std::move(options.slot),
      .host = std::move(options.host),
      .activity = &activity,
      .env = std::move(options.env),
      .socket_timeout = options.socket_timeout,
  });
  start_server_thread(std::move(service), std::move(listener));
  return ServerStarted{port, path};
}

}  // namespace zarvi::automation::render
