// The TCP listener, its accept loops and its connections over real loopback sockets.
#include "platform/net/tcp_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "platform/net/accept_loop.h"
#include "support/wait_until.h"

namespace zarvi::platform::net {
namespace {

using namespace std::chrono_literals;

// From a chosen address of 127/8, all of which is this machine's loopback.
base::UniqueFd connect_from(const char* source, std::uint16_t port) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in from{};
  from.sin_family = AF_INET;
  EXPECT_EQ(::inet_pton(AF_INET, source, &from.sin_addr), 1);
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&from), sizeof from), 0) << source;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << source;
  return fd;
}

base::UniqueFd connect_to(std::uint16_t port) { return connect_from("127.0.0.1", port); }

// True when the server ends the connection without sending anything (end of stream or a reset);
// false when it keeps it open for a minute, which bounds the wait and measures nothing.
bool closed_without_a_word(int fd) {
  pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
  if (::poll(&entry, 1, 60'000) != 1) return false;
  char byte = 0;
  const ssize_t n = ::recv(fd, &byte, 1, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

TcpListener loopback_listener() {
  auto listener = TcpListener::bind(ListenOn::Loopback, 0);
  if (!listener) {
    ADD_FAILURE() << listener.error();
    std::abort();
  }
  return std::move(listener).value();
}

// Everything the peer sends until it closes.
std::string read_to_end(int fd) {
  std::string all;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return all;
    all.append(buffer, static_cast<std::size_t>(n));
  }
}

// Holds served connections until the test lets them all go.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Events in the order they happened, and a wait for a number of them.
class Journal {
 public:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

TEST(TcpListener, BindsAPortOfItsOwnOnEitherAddress) {
  for (ListenOn where : {ListenOn::Loopback, ListenOn::AllIPv4}) {
    auto listener = TcpListener::bind(where, 0);
    ASSERT_TRUE(listener) << listener.error();
    EXPECT_NE(listener->port(), 0);
    const base::UniqueFd client = connect_to(listener->port());
    EXPECT_TRUE(listener->accept(deadline_after(60s)));
  }
}

TEST(TcpListener, AcceptEndsAtItsDeadlineOrWhenStopped) {
  TcpListener listener = loopback_listener();
  auto accepted = listener.accept(deadline_after(50ms));
  ASSERT_FALSE(accepted);
  EXPECT_EQ(accepted.error().kind, IoErrorKind::TimedOut);
  EXPECT_EQ(accepted.error().text, "timed out");

  std::thread stopper([&] { listener.stop(); });
  accepted = listener.accept();
  stopper.join();
  ASSERT_FALSE(accepted);
  EXPECT_EQ(accepted.error().kind, IoErrorKind::Closed);
}

TEST(TcpListener, AcceptedConnectionsCloseOnExec) {
  TcpListener listener = loopback_listener();
  const base::UniqueFd client = connect_to(listener.port());
  auto accepted = listener.accept(deadline_after(60s));
  ASSERT_TRUE(accepted);
  EXPECT_NE(::fcntl(accepted->fd(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(TcpStream, ReadErrorsKeepTheirKind) {
  enum class Peer { ClosesEarly, Resets, SaysNothing, Trickles };
  struct Case {
    Peer peer;
    IoErrorKind kind;
    std::string text;
  };
  const Case cases[] = {
      {Peer::ClosesEarly, IoErrorKind::Closed, "the connection closed early"},
      {Peer::Resets, IoErrorKind::Reset, "Connection reset by peer"},
      {Peer::SaysNothing, IoErrorKind::TimedOut, "timed out"},
      // One byte every 20 ms: every wait is short, but the deadline covers the whole read.
      {Peer::Trickles, IoErrorKind::TimedOut, "timed out"},
  };
  for (const Case& c : cases) {
    TcpListener listener = loopback_listener();
    base::UniqueFd client = connect_to(listener.port());
    auto accepted = listener.accept(deadline_after(60s));
    ASSERT_TRUE(accepted);

    std::atomic<bool> done{false};
    std::thread peer([&] {
      switch (c.peer) {
        case Peer::ClosesEarly:
          (void)::send(client.get(), "abc", 3, MSG_NOSIGNAL);
          client.reset();
          break;
        case Peer::Resets: {
          const linger abort{.l_onoff = 1, .l_linger = 0};
          ::setsockopt(client.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
          client.reset();
          break;
        }
        case Peer::SaysNothing:
          break;
        case Peer::Trickles:
          while (!done) {
            if (::send(client.get(), "x", 1, MSG_NOSIGNAL) != 1) break;
            std::this_thread::sleep_for(20ms);
          }
          break;
      }
    });
    std::string buffer(100, '\0');
    const auto read = accepted->read_exact(buffer, deadline_after(c.peer == Peer::Trickles ? 300ms : 100ms));
    done = true;
    peer.join();
    ASSERT_FALSE(read) << static_cast<int>(c.peer);
    EXPECT_EQ(read.error().kind, c.kind) << static_cast<int>(c.peer);
    EXPECT_EQ(read.error().text, c.text);
  }
}

TEST(AcceptLoop, SerialModeTakesTheNextConnectionOnlyAfterTheHandlerReturns) {
  TcpListener listener = loopback_listener();
  Journal journal;
  std::thread server([&] {
    serve_serially(listener, [&](TcpStream stream) {
      char id = 0;
      ASSERT_TRUE(stream.read_exact({&id, 1}, deadline_after(60s)));
      journal.add(std::string("start ") + id);
      ASSERT_TRUE(stream.write_all(std::string(1, id), deadline_after(60s)));
      journal.add(std::string("end ") + id);
    });
  });
  // All three wait in the backlog before the first is answered.
  std::vector<base::UniqueFd> clients;
  for (char id : {'a', 'b', 'c'}) {
    clients.push_back(connect_to(listener.port()));
    ASSERT_EQ(::send(clients.back().get(), &id, 1, MSG_NOSIGNAL), 1);
  }
  std::string order;
  for (const std::string& event : journal.wait_for(6)) order += event + ";";
  EXPECT_EQ(order, "start a;end a;start b;end b;start c;end c;");
  for (std::size_t i = 0; i < clients.size(); ++i) EXPECT_EQ(read_to_end(clients[i].get()), std::string(1, "abc"[i]));
  listener.stop();
  server.join();
}

// Served connections wait until the test lets them go, then write their source's last octet.
TEST(AcceptLoop, ThreadModeClosesConnectionsOverTheCapOfTheirSourceAtOnce) {
  TcpListener listener = loopback_listener();
  Journal journal;
  Gate gate;
  std::thread server([&] {
    serve_with_threads(listener, {.thread_name = "test-conn", .max_connections = 3, .max_per_source = 2},
                       [&](TcpStream stream) {
                         const auto* peer = reinterpret_cast<const sockaddr_in*>(stream.peer());
                         const std::string octet = std::to_string(ntohl(peer->sin_addr.s_addr) & 0xff);
                         journal.add("serving " + octet);
                         gate.wait();
                         (void)stream.write_all(octet, deadline_after(60s));
                       });
  });

  base::UniqueFd first = connect_from("127.0.0.2", listener.port());
  base::UniqueFd second = connect_from("127.0.0.2", listener.port());
  journal.wait_for(2);
  // Over the share of 127.0.0.2, though the listener as a whole has room.
  base::UniqueFd third = connect_from("127.0.0.2", listener.port());
  EXPECT_TRUE(closed_without_a_word(third.get()));
  // Another source takes the last slot; then the listener is full for everyone.
  base::UniqueFd other = connect_from("127.0.0.3", listener.port());
  journal.wait_for(3);
  base::UniqueFd over = connect_from("127.0.0.4", listener.port());
  EXPECT_TRUE(closed_without_a_word(over.get()));

  gate.open();
  EXPECT_EQ(read_to_end(first.get()), "2");
  EXPECT_EQ(read_to_end(second.get()), "2");
  EXPECT_EQ(read_to_end(other.get()), "3");

  // Once its connections are done, a source has its share again.
  std::string reply;
  (void)zarvi::testing::wait_until(
      [&] {
        base::UniqueFd later = connect_from("127.0.0.2", listener.port());
        reply = read_to_end(later.get());
        return !reply.empty();
      },
      60s, "the listener to take connections from 127.0.0.2 again", 10ms);
  EXPECT_EQ(reply, "2");
  listener.stop();
  server.join();
}

TEST(AcceptLoop, ThreadModeClosesConnectionsOverTheCapAtOnce) {
  TcpListener listener = loopback_listener();
  Journal journal;
  Gate gate;
  std::thread server([&] {
    serve_with_threads(listener, {.thread_name = "test-conn", .max_connections = 2}, [&](TcpStream stream) {
      journal.add("serving");
      gate.wait();
      (void)stream.write_all("served", deadline_after(60s));
    });
  });

  base::UniqueFd first = connect_to(listener.port());
  base::UniqueFd second = connect_to(listener.port());
  journal.wait_for(2);
  // Both served connections are held open; a third is over the cap and sees end of stream.
  base::UniqueFd third = connect_to(listener.port());
  EXPECT_EQ(read_to_end(third.get()), "");

  gate.open();
  EXPECT_EQ(read_to_end(first.get()), "served");
  EXPECT_EQ(read_to_end(second.get()), "served");

  // Once the served threads are done, the loop takes connections again.
  std::string reply;
  (void)zarvi::testing::wait_until(
      [&] {
        base::UniqueFd later = connect_to(listener.port());
        reply = read_to_end(later.get());
        return !reply.empty();
      },
      60s, "the listener to take connections again", 10ms);
  EXPECT_EQ(reply, "served");
  listener.stop();
  server.join();
}

}  // namespace
}  // namespace zarvi::platform::net
