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

namespace zarvi::automation::render {

inline constexpr std::chrono::seconds kSocketTimeout{30};

// What the server thread is given at its start; it keeps it for the life of the process.
struct Service {
  std::string token;    // 32 lower-case hex characters
  std::string version;  // the application's version text
  std::shared_ptr<RenderSlot> slot;
  std::shared_ptr<JobHost> host;
  Activity* activity = nullptr;
  // Where each job's time limit (ZARVI_CLI_TIMEOUT) is read.
  platform::EnvironmentLookup env = platform::process_environment();
  // The whole request frame must arrive within this; the reply gets as long again.
  std::chrono::milliseconds socket_timeout = kSocketTimeout;
};

// The reply to a request that was read whole: token check, ping, or a render job.
[[nodiscard]] RenderReply answer(const Service& service, const RenderRequest& request);

// A peer on 127.0.0.0/8, or exactly ::1 (an IPv4-mapped address does not count).
[[nodiscard]] bool is_loopback_peer(const sockaddr* address, socklen_t length);

// Serves one accepted connection and closes it, renewing the activity stamp when it arrives and
// after it is closed. Writes nothing to standard output or error.
void serve_connection(const Service& service, platform::net::TcpStream stream);

// Serves connections one after another until the listener is stopped.
void serve(const Service& service, platform::net::TcpListener& listener);

// Starts serve on its own thread for the rest of the process; a thread that cannot be
// started ends the process.
void start_server_thread(std::shared_ptr<const Service> service, platform::net::TcpListener listener);

}  // namespace zarvi::automation::render
