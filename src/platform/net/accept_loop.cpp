#include "platform/net/accept_loop.h"

#include <atomic>
#include <memory>
#include <thread>

#include "base/named_thread.h"

namespace zarvi::platform::net {

namespace {

enum class Next { Serve, Retry, Stop };

// What a failed accept means for the loop.
Next after_failure(const IoError& error) {
  if (error.kind == IoErrorKind::Closed) return Next::Stop;
  std::this_thread::sleep_for(kAcceptFailurePause);
  return Next::Retry;
}

// One connection counted against the cap for as long as this lives, whether its thread ran or
// never started.
class CountedConnection {
 public:
  CountedConnection(TcpStream stream, std::shared_ptr<std::atomic<std::size_t>> active)
      : stream_(std::move(stream)), active_(std::move(active)) {}
  ~CountedConnection() { active_->fetch_sub(1, std::memory_order_acq_rel); }
  CountedConnection(const CountedConnection&) = delete;
  CountedConnection& operator=(const CountedConnection&) = delete;

  TcpStream take() { return std::move(stream_); }

 private:
  TcpStream stream_;
  std::shared_ptr<std::atomic<std::size_t>> active_;
};

}  // namespace

void serve_serially(TcpListener& listener, const ConnectionHandler& handler) {
  for (;;) {
    auto stream = listener.accept();
    if (stream) {
      handler(std::move(*stream));
    } else if (after_failure(stream.error()) == Next::Stop) {
      return;
    }
  }
}

void serve_with_threads(TcpListener& listener, const ThreadPerConnection& threads, ConnectionHandler handler,
                        const AdmitConnection& admit) {
  auto shared_handler = std::make_shared<const ConnectionHandler>(std::move(handler));
  auto active = std::make_shared<std::atomic<std::size_t>>(0);
  for (;;) {
    auto stream = listener.accept();
    if (!stream) {
      if (after_failure(stream.error()) == Next::Stop) return;
      continue;
    }
    if (admit && !admit(*stream)) continue;  // the stream closes here
    if (active->fetch_add(1, std::memory_order_acq_rel) >= threads.max_connections) {
      active->fetch_sub(1, std::memory_order_acq_rel);
      continue;  // the stream closes here
    }
    auto connection = std::make_shared<CountedConnection>(std::move(*stream), active);
    // A thread that cannot start drops its connection (the body, and with it the connection, is
    // destroyed unrun); the next one may fare better.
    (void)base::start_named_thread(threads.thread_name, [connection = std::move(connection), shared_handler] {
      (*shared_handler)(connection->take());
    });
  }
}

}  // namespace zarvi::platform::net
