// The render server's connection handler: one thread takes connections one after another, keeps
// out peers that are not on the loopback interface, reads one request, checks the token, answers
// a ping itself and runs anything else as a render job, replies once and closes the connection.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>

#include "automation/render/activity.h"
#include "automation/render/job_host.h"
#include "automation/render/reply.h"
#include "automation/render/request.h"
#include "automation/render/slot.h"
#include "platform/environment.h"
#include "platform/net/tcp_listener.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::automation {

inline constexpr std::chrono::seconds kRenderSocketTimeout{30};

// What the server thread is given at its start; it keeps it for the life of the process.
struct RenderService {
  std::string token;    // 32 lower-case hex characters
  std::string version;  // the application's version text
  std::shared_ptr<RenderSlot> slot;
  std::shared_ptr<RenderJobHost> host;
  RenderActivity* activity = nullptr;
  // Where each job's time limit (ZARVI_CLI_TIMEOUT) is read.
  platform::EnvironmentLookup env = platform::process_environment();
  // The whole request frame must arrive within this; the reply gets as long again.
  std::chrono::milliseconds socket_timeout = kRenderSocketTimeout;
};

// The reply to a request that was read whole: token check, ping, or a render job.
[[nodiscard]] RenderReply render_answer(const RenderService& service, const Request& request);

// A peer on 127.0.0.0/8, or exactly ::1 (an IPv4-mapped address does not count).
[[nodiscard]] bool render_is_loopback_peer(const sockaddr* address, socklen_t length);

// Serves one accepted connection and closes it, renewing the activity stamp when it arrives and
// after it is closed. Writes nothing to standard output or error.
void render_serve_connection(const RenderService& service, platform::net::TcpStream stream);

// Serves connections one after another until the listener is stopped.
void render_serve(const RenderService& service, platform::net::TcpListener& listener);

// Starts render_serve on its own thread for the rest of the process; a thread that cannot be
// started ends the process.
void render_start_server_thread(std::shared_ptr<const RenderService> service, platform::net::TcpListener listener);

}  // namespace zarvi::automation
