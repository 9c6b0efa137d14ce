/*
 * Reads and writes length-prefixed frames over real loopback connections and checks the exact
 * result or error text of each. Transport and handshake frames have the same header but different
 * upper bounds and different texts for a bad length. A reader must judge the length before it
 * waits for the body, and an early close, a reset and a passed deadline each give their own error.
 * Deadlines of 30 seconds keep a broken reader from hanging the tests.
 */
#include "native_transport/native_frame.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "base/frames.h"
#include "base/ip_address.h"
#include "platform/net/tcp_connect.h"
#include "platform/net/tcp_listener.h"

namespace zarvi::native_transport {
namespace {

namespace net = platform::net;
using namespace std::chrono_literals;

// Both ends of one real loopback TCP connection.
struct Connection {
  net::TcpStream client;
  net::TcpStream server;
};

Connection connect_loopback() {
  // Port 0 lets the system choose a free port, which is then read back from the listener.
  auto listener = net::TcpListener::bind(net::ListenOn::Loopback, 0);
  EXPECT_TRUE(listener) << listener.error();
  // Connecting before accept works on one thread because the system completes the connection while
  // it waits in the listener's queue.
  auto client = net::connect_tcp(base::IpAddress::v4(127, 0, 0, 1), listener->port(), net::deadline_after(30s));
  EXPECT_TRUE(client) << client.error().text;
  auto server = listener->accept(net::deadline_after(30s));
  EXPECT_TRUE(server) << server.error().text;
  return Connection{.client = std::move(*client), .server = std::move(*server)};
}

// Makes the header alone, so a test can announce a length without sending a body to match.
std::string header(std::uint32_t length) { return base::frame_header(length); }

// A close with SO_LINGER 0 sends a reset instead of an orderly end.
void reset(net::TcpStream& stream) {
  const linger abort_on_close{.l_onoff = 1, .l_linger = 0};
  ASSERT_EQ(::setsockopt(stream.fd(), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close), 0);
  // Moving the stream into a local closes it at the end of this function, though the caller's
  // variable lives on.
  net::TcpStream gone = std::move(stream);
}

enum class Kind { Transport, Handshake };
enum class Then { Close, StayOpen, Reset };

// The peer sends `sent`, then closes, stays silent, or resets. A length that is refused is sent
// with the connection left open, so a reader that waited for the body would time out instead.
TEST(NativeFrame, ReadsEveryBoundAndGivesEachErrorText) {
  struct Case {
    const char* name;
    Kind kind;
    std::string sent;
    Then then;
    Result<std::string> expected;
  };
  const std::string transport_max(kNativeTransportFrameLimit, 't');
  const std::string handshake_max(kNativeHandshakeFrameLimit, 'h');
  // The headers use written-out numbers while the largest bodies use the constants, so a change to
  // either limit makes its row fail. Each bound is tried at the limit and one past it, and 81,920
  // is accepted for transport but refused for a handshake.
  const Case cases[] = {
      {"transport 1 byte", Kind::Transport, header(1) + "x", Then::StayOpen, "x"},
      {"transport at the bound", Kind::Transport, header(81'920) + transport_max, Then::StayOpen, transport_max},
      {"transport 0", Kind::Transport, header(0), Then::StayOpen, fail("frame length out of range")},
      {"transport over the bound", Kind::Transport, header(81'921), Then::StayOpen, fail("frame length out of range")},
      {"transport largest length", Kind::Transport, header(0xFFFF'FFFF), Then::StayOpen,
       fail("frame length out of range")},
      {"handshake 1 byte", Kind::Handshake, header(1) + "y", Then::StayOpen, "y"},
      {"handshake at the bound", Kind::Handshake, header(4'096) + handshake_max, Then::StayOpen, handshake_max},
      {"handshake 0", Kind::Handshake, header(0), Then::StayOpen, fail("handshake frame length out of range")},
      {"handshake over the bound", Kind::Handshake, header(4'097), Then::StayOpen,
       fail("handshake frame length out of range")},
      {"handshake of 5,000", Kind::Handshake, header(5'000), Then::StayOpen, fail("handshake frame length out of range")},
      {"a transport-sized handshake", Kind::Handshake, header(81'920), Then::StayOpen,
       fail("handshake frame length out of range")},
      {"closed before any byte", Kind::Transport, "", Then::Close, fail("the connection closed early")},
      {"closed inside the header", Kind::Handshake, std::string("\0\0", 2), Then::Close,
       fail("the connection closed early")},
      {"closed after the header", Kind::Transport, header(5), Then::Close, fail("the connection closed early")},
      {"closed inside the body", Kind::Handshake, header(32) + "abc", Then::Close, fail("the connection closed early")},
      {"reset", Kind::Transport, "", Then::Reset, fail(std::strerror(ECONNRESET))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connection connection = connect_loopback();
    // The largest frame is 81,924 bytes with its header, which may not fit into the socket
    // buffers. Writing on a second thread lets the reader drain them; on one thread write_all
    // could wait for a read that never starts.
    std::thread peer([&] {
      ASSERT_TRUE(connection.client.write_all(c.sent, net::deadline_after(30s)));
      // Bytes sent before the shutdown still arrive, so the reader gets the partial header or body
      // first and then the end of the stream.
      if (c.then == Then::Close) connection.client.shutdown_both();
      if (c.then == Then::Reset) reset(connection.client);
    });
    const auto deadline = net::deadline_after(30s);
    const auto read = c.kind == Kind::Transport ? native_read_frame(connection.server, deadline)
                                                : native_read_handshake_frame(connection.server, deadline);
    // The thread uses the connection and the row by reference, so it must be finished before this
    // iteration ends and destroys them.
    peer.join();
    EXPECT_EQ(read, c.expected);
  }
}

TEST(NativeFrame, APeerThatStaysSilentPastTheDeadlineTimesOut) {
  Connection connection = connect_loopback();
  // The deadline is the present moment, so it has passed by the time the read checks it and the
  // test needs no real waiting. Nothing was sent, so the same connection serves both readers.
  const auto passed = std::chrono::steady_clock::now();
  EXPECT_EQ(native_read_handshake_frame(connection.server, passed), fail("timed out"));
  EXPECT_EQ(native_read_frame(connection.server, passed), fail("timed out"));
}

TEST(NativeFrame, HandshakeFramesWrittenAreReadBackWithTheirBodies) {
  Connection connection = connect_loopback();
  // These frames are small enough for the socket buffers, so one thread can write and then read.
  // The body of 96 nulls shows that the length, not the content, ends a frame.
  const std::string bodies[] = {"c", std::string(32, '\x7f'), std::string(96, '\0'), std::string(1'024, 'm')};
  for (const std::string& body : bodies) {
    ASSERT_TRUE(native_write_handshake_frame(connection.client, body, net::kNoDeadline));
    EXPECT_EQ(native_read_handshake_frame(connection.server, net::deadline_after(30s)), body);
  }
  // The writer checks no bound: the reader is the side that refuses.
  ASSERT_TRUE(native_write_handshake_frame(connection.client, "", net::kNoDeadline));
  EXPECT_EQ(native_read_handshake_frame(connection.server, net::deadline_after(30s)),
            fail("handshake frame length out of range"));
}

TEST(NativeFrame, AFailedWriteGivesTheSystemsText) {
  Connection connection = connect_loopback();
  // Once this end is shut down, writing fails with EPIPE. The write must return that as an error;
  // a SIGPIPE signal left at its default would end the test process instead.
  connection.client.shutdown_both();
  EXPECT_EQ(native_write_handshake_frame(connection.client, "commitment", net::kNoDeadline),
            fail(std::strerror(EPIPE)));
}

}  // namespace
}  // namespace zarvi::native_transport
