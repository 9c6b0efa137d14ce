/*
 * Accepts connections one after another on a single detached thread and answers each with one
 * reply frame. A connection passes the loopback check, then the token check, and then is either a
 * ping or a render job. The job runs on this same thread, so the next client waits until the
 * current one has been answered. Failures in reading, parsing or rendering become error replies
 * and do not end the loop.
 */
#include "automation/render_connection.h"

#include <netinet/in.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <variant>

#include "automation/cli_timeout.h"
#include "automation/render_frame.h"
#include "automation/render_job_request.h"
#include "automation/render_run_job.h"
#include "automation/render_token.h"
#include "base/terminate_handler.h"

namespace zarvi::automation {

namespace {

// Accept failures are dropped; a short pause keeps one that repeats (no descriptors left) from
// spinning the thread.
constexpr std::chrono::milliseconds kAcceptRetryPause{50};

void set_timeouts(int fd) {
  timeval timeout{};
  timeout.tv_sec = kRenderSocketTimeout.count();
  // A failure leaves the connection without a time-out; the reply goes on regardless.
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// Maps the three outcomes to replies; std::get at the end relies on Failed being the only
// alternative left.
RenderReply reply_for(RenderOutcome finished) {
  if (auto* bytes = std::get_if<outcome::Bytes>(&finished)) {
    return RenderReply::bytes(bytes->data, std::move(bytes->filename));
  }
  if (auto* written = std::get_if<outcome::Written>(&finished)) {
    return RenderReply::written(std::move(written->path), written->size);
  }
  return RenderReply::error(std::move(std::get<outcome::Failed>(finished).message));
}

RenderReply reply_to_frame(const RenderService& service, int fd) {
  auto body = render_read_frame(fd);
  if (!body) return RenderReply::error(std::move(body).error());
  auto request = parse_render_request(*body);
  if (!request) return RenderReply::error("could not read the request: " + request.error());
  return render_answer(service, *request);
}

}  // namespace

RenderReply render_answer(const RenderService& service, const Request& request) {
  // Checked before the operation is looked at, so a ping needs the token too.
  if (!render_token_matches(service.token, request.token)) {
    return RenderReply::error("wrong or missing token");
  }
  if (request.op && *request.op == "ping") {
    return RenderReply::ping(static_cast<std::uint32_t>(::getpid()), service.version);
  }
  auto run = render_run_request(request);
  if (!run) return RenderReply::error(std::move(run).error());

  // Lives until the reply has been built, so the activity counts as busy for the whole blocking
  // run.
  const RenderActivity::JobScope busy(*service.activity);
  return reply_for(render_run_job(*service.slot, *service.host, *run, cli_timeout_secs(service.env)));
}

bool render_is_loopback_peer(const sockaddr* address, socklen_t length) {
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

// Takes over `fd` and closes it after the reply, whether or not the write succeeded.
void render_serve_connection(const RenderService& service, int fd) {
  set_timeouts(fd);
  const std::string body = render_reply_json(reply_to_frame(service, fd));
  // A client that went away gets nothing, and nothing is reported.
  (void)render_write_frame(fd, body);
  ::close(fd);
}

// Returns false only when accept4 failed, with errno still as it set it; render_serve reads it
// right after.
bool render_serve_next(const RenderService& service, int listener_fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  const int fd = ::accept4(listener_fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (fd < 0) return false;
  service.activity->touch();

  if (!render_is_loopback_peer(reinterpret_cast<const sockaddr*>(&peer), length)) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // A refused peer counts as served, so the loop goes on without the pause meant for accept
    // failures.
    return true;
  }
  render_serve_connection(service, fd);
  // Touched again because a job may have taken long: idle time runs from the end of the
  // connection.
  service.activity->touch();
  return true;
}

void render_serve(std::shared_ptr<const RenderService> service, RenderListener listener) {
  for (;;) {
    // An interrupted accept is retried at once, other failures after 50 ms.
    if (!render_serve_next(*service, listener.fd()) && errno != EINTR) {
      std::this_thread::sleep_for(kAcceptRetryPause);
    }
  }
}

// The thread gets its own share of the service and the listener itself, so nothing it uses depends
// on the caller's stack after the detach.
void render_start_server_thread(std::shared_ptr<const RenderService> service, RenderListener listener) {
  try {
    std::thread(render_serve, std::move(service), std::move(listener)).detach();
  } catch (const std::system_error& error) {
    base::fatal(std::string("zarvi: could not start the render server thread: ") + error.what());
  }
}

}  // namespace zarvi::automation
