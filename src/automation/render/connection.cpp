#include "automation/render/connection.h"

#include <netinet/in.h>
#include <unistd.h>

#include <exception>
#include <variant>

#include "automation/cli_timeout.h"
#include "automation/render/frame.h"
#include "automation/render/job_request.h"
#include "automation/render/run_job.h"
#include "automation/render/token.h"
#include "base/named_thread.h"
#include "base/terminate_handler.h"
#include "platform/net/accept_loop.h"

namespace zarvi::automation::render {

namespace {

namespace net = platform::net;

// A request that passed every check and is ready to run as a job.
struct ReadyJob {
  RunRequest run;
  std::uint64_t limit_secs = 0;
};

using Checked = std::variant<RenderReply, ReadyJob>;

RenderReply reply_for(RenderOutcome finished) {
  if (auto* bytes = std::get_if<outcome::Bytes>(&finished)) {
    return RenderReply::bytes(bytes->data, std::move(bytes->filename));
  }
  if (auto* written = std::get_if<outcome::Written>(&finished)) {
    return RenderReply::written(std::move(written->path), written->size);
  }
  return RenderReply::error(std::move(std::get<outcome::Failed>(finished).message));
}

Checked check_request(const Service& service, const RenderRequest& request) {
  if (!token_matches(service.token, request.token)) {
    return RenderReply::error("wrong or missing token");
  }
  if (request.op && *request.op == "ping") {
    return RenderReply::ping(static_cast<std::uint32_t>(::getpid()), service.version);
  }
  auto run = run_request(request);
  if (!run) return RenderReply::error(std::move(run).error());
  return ReadyJob{std::move(*run), cli_timeout_secs(service.env)};
}

RenderReply run_job(const Service& service, const ReadyJob& job) {
  const Activity::JobScope busy(*service.activity);
  return reply_for(run_job(*service.slot, *service.host, job.run, job.limit_secs));
}

Checked read_and_check(const Service& service, net::TcpStream& stream) {
  auto body = read_frame(stream, net::deadline_after(service.socket_timeout));
  if (!body) return RenderReply::error(std::move(body).error());
  auto request = parse_render_request(*body);
  if (!request) return RenderReply::error("could not read the request: " + request.error());
  return check_request(service, *request);
}

// The edge of one request. Until a job claims the slot, a library exception (allocation, JSON)
// has changed nothing shared: the client gets "internal error: {what}" and the server goes on.
// What a job throws once it holds the slot is not caught here: it ends the server thread, and so
// the process, through the thread's fatal edge (base::start_named_thread), because the slot and
// the job window could be left where no later job would get past them.
RenderReply reply_to_connection(const Service& service, net::TcpStream& stream) {
  Checked checked = [&]() -> Checked {
    try {
      return read_and_check(service, stream);
    } catch (const std::exception& error) {
      return RenderReply::error(std::string("internal error: ") + error.what());
    }
  }();
  if (auto* reply = std::get_if<RenderReply>(&checked)) return std::move(*reply);
  return run_job(service, std::get<ReadyJob>(checked));
}

}  // namespace

RenderReply answer(const Service& service, const RenderRequest& request) {
  Checked checked = check_request(service, request);
  if (auto* reply = std::get_if<RenderReply>(&checked)) return std::move(*reply);
  return run_job(service, std::get<ReadyJob>(checked));
}

bool is_loopback_peer(const sockaddr* address, socklen_t length) {
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
  }
  return false;
}

void serve_connection(const Service& service, net::TcpStream stream) {
  service.activity->touch();
  if (!is_loopback_peer(stream.peer(), stream.peer_length())) {
    stream.shutdown_both();
    return;
  }
  {
    net::TcpStream connection = std::move(stream);
    const std::string body = reply_json(reply_to_connection(service, connection));
    // A client that went away gets nothing, and nothing is reported.
    (void)write_frame(connection, body, net::deadline_after(service.socket_timeout));
  }  // closed here, before the stamp is renewed
  service.activity->touch();
}

void serve(const Service& service, net::TcpListener& listener) {
  net::serve_serially(listener, [&service](net::TcpStream stream) {
    serve_connection(service, std::move(stream));
  });
}

void start_server_thread(std::shared_ptr<const Service> service, net::TcpListener listener) {
  auto owned = std::make_shared<net::TcpListener>(std::move(listener));
  auto started = base::start_named_thread("render-server", [service = std::move(service), owned] {
    serve(*service, *owned);
  });
  if (!started) base::fatal("zarvi: could not start the render server thread: " + started.error());
}

}  // namespace zarvi::automation::render
