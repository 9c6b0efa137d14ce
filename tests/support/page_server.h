// A small HTTP server on 127.0.0.1 for browser tests: answers each GET with the page registered
// for its path (404 for any other), one connection at a time, until it goes away. A request for
// "/stall" gets no answer while the server runs, so a page that loads it never finishes loading.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tcp_listener.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::testing {

struct ServedPage {
  std::string body;
  std::string content_type = "text/html";
};

class PageServer {
 public:
  // Pages by path ("/" included); more may be added while it runs.
  explicit PageServer(std::map<std::string, ServedPage> pages = {});
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  void add(const std::string& path, ServedPage page);

  // "http://127.0.0.1:<port>" followed by `path`.
  [[nodiscard]] std::string url(const std::string& path = "/") const;
  [[nodiscard]] std::uint16_t port() const { return listener_->port(); }

  // The request heads received so far, in order.
  [[nodiscard]] std::vector<std::string> requests() const;

 private:
  void serve();

  mutable std::mutex mutex_;
  std::map<std::string, ServedPage> pages_;  // guarded by mutex_
  std::vector<std::string> requests_;        // guarded by mutex_
  std::optional<platform::net::TcpListener> listener_;
  std::vector<platform::net::TcpStream> stalled_;  // the serving thread's own
  std::thread thread_;
};

}  // namespace zarvi::testing
