#include "platform/net/accept_loop.h"

#include <memory>
#include <thread>

#include "base/named_thread.h"
#include "platform/net/connection_counts.h"

namespace zarvi::platform::net {

namespace {

enum class Next { Serve, Retry, Stop };

// What a failed accept means for the loop.
Next after_failure(const IoError& error) {
  if (error.kind == IoErrorKind::Closed) return Next::Stop;
  std::this_thread::sleep_for(kAcceptFailurePause);
  return Next::Retry;
}

// One connection counted against the caps for as long as this lives, whether its thread ran or
// never started.
class CountedConnection {
 public:
  CountedConnection(TcpStream stream, SourceKey source, std::shared_ptr<ConnectionCounts> counts)
      : stream_(std::move(stream)), source_(source), counts_(std::move(counts)) {}
  ~CountedConnection() { counts_->release(source_); }
  CountedConnection(const CountedConnection&) = delete;
  CountedConnection& operator=(const CountedConnection&) = delete;

  TcpStream take() { return std::move(stream_); }

 private:
  TcpStream stream_;
  SourceKey source_;
  std::shared_ptr<ConnectionCounts> counts_;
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
  auto counts = std::make_shared<ConnectionCounts>(threads.max_connections, threads.max_per_source);
  for (;;) {
    auto stream = listener.accept();
    if (!stream) {
      if (after_failure(stream.error()) == Next::Stop) return;
      continue;
    }
    if (admit && !admit(*stream)) continue;  // the stream closes here
    const SourceKey source = source_key(stream->peer());
    if (!counts->try_admit(source)) continue;  // the stream closes here
    auto connection = std::make_shared<CountedConnection>(std::move(*stream), source, counts);
    // A thread that cannot start drops its connection (the body, and with it the connection, is
    // destroyed unrun); the next one may fare better.
    (void)base::start_named_thread(threads.thread_name, [connection = std::move(connection), shared_handler] {
      (*shared_handler)(connection->take());
    });
  }
}

}  // namespace zarvi::platform::net
