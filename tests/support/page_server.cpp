/*
 * Serves registered pages over plain HTTP from one background thread, which takes a connection,
 * reads its head, looks the path up and answers before it takes the next. The page map and the
 * request log are shared with the test's threads and are touched under the mutex. The listener has
 * to exist before the thread starts and until the thread is joined.
 */
#include "support/page_server.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace zarvi::testing {

using namespace std::chrono_literals;

PageServer::PageServer(std::map<std::string, ServedPage> pages) : pages_(std::move(pages)) {
  // Port 0 lets the system pick a free port, which url() reads back from the listener.
  auto bound = platform::net::TcpListener::bind(platform::net::ListenOn::Loopback, 0);
  if (!bound) throw std::runtime_error("page server: " + bound.error());
  listener_.emplace(std::move(*bound));
  thread_ = std::thread([this] { serve(); });
}

PageServer::~PageServer() {
  // Stopping comes before the join, because serve() returns only when accept reports Closed.
  listener_->stop();
  thread_.join();
}

void PageServer::add(const std::string& path, ServedPage page) {
  const std::lock_guard lock(mutex_);
  pages_[path] = std::move(page);
}

std::string PageServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(listener_->port()) + path;
}

std::vector<std::string> PageServer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

void PageServer::serve() {
  for (;;) {
    auto stream = listener_->accept();
    if (!stream) {
      if (stream.error().kind == platform::net::IoErrorKind::Closed) return;
      continue;
    }
    std::string head;
    char byte = 0;
    // One deadline of ten seconds covers both reading the head and writing the reply, so a mute
    // client cannot hold the only serving thread for ever.
    const auto deadline = platform::net::deadline_after(10s);
    while (!head.ends_with("\r\n\r\n") && stream->read_exact({&byte, 1}, deadline)) head.push_back(byte);
    // In "GET /a HTTP/1.1" path_start is 4 and the next space is at 6, which gives "/a".
    const std::size_t path_start = head.find(' ') + 1;
    const std::string path = head.substr(path_start, head.find(' ', path_start) - path_start);
    std::optional<ServedPage> page;
    {
      // The page is copied out, so the lock is not held while the reply is written.
      const std::lock_guard lock(mutex_);
      requests_.push_back(head);
      if (const auto found = pages_.find(path); found != pages_.end()) page = found->second;
    }
    if (path == "/stall") {
      // The stream is kept beyond this turn of the loop with no reply sent; the request itself is
      // already in the log.
      stalled_.push_back(std::move(*stream));
      continue;
    }
    const std::string status = page ? "200 OK" : "404 Not Found";
    const ServedPage answer = page.value_or(ServedPage{.body = "not found", .content_type = "text/plain"});
    const std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: " + answer.content_type +
                              "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                              "\r\nConnection: close\r\n\r\n" + answer.body;
    (void)stream->write_all(reply, deadline);
  }
}

}  // namespace zarvi::testing
