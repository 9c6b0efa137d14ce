/*
 * Exercises the framing of requests and replies, a four-byte big-endian length followed by the
 * body, over a real local socket pair. The tests play the client on one end and hand the other to
 * the function under test. Bodies too large to count on the socket buffer are sent from a second
 * thread, while short ones are sent before reading starts.
 */
#include "automation/render/frame.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "base/frames.h"

namespace zarvi::automation::render {
namespace {

// Both ends of a local stream socket; closing one end is what a client that hangs up does.
class SocketPair {
 public:
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0); }
  ~SocketPair() {
    close_client();
    ::close(fds_[0]);
  }
  int server() const { return fds_[0]; }
  int client() const { return fds_[1]; }
  // A failed ASSERT leaves only this function, so the calling test carries on.
  void send(const std::string& bytes) { ASSERT_TRUE(base::write_all(client(), bytes)); }
  void close_client() {
    // Swapping in -1 makes a second call harmless: the destructor calls this again after a test
    // has hung up, and closing the old number twice could hit a descriptor reused since.
    if (fds_[1] >= 0) ::close(std::exchange(fds_[1], -1));
  }

 private:
  int fds_[2] = {-1, -1};
};

std::string header(std::uint32_t length) { return base::frame_header(length); }

std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

TEST(RenderFrame, ReadsABodyOfExactlyTheLimit) {
  SocketPair pair;
  const std::string body(kRequestLimit, 'x');
  // Without a concurrent reader, a write of this size could fill the socket buffer and block for
  // good.
  std::thread writer([&] {
    pair.send(header(kRequestLimit) + body);
  });
  auto read = read_frame(pair.server());
  writer.join();
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, body);
}

// The client sends only the header and then hangs up: an error about the length proves the body
// was never waited for.
TEST(RenderFrame, RefusesBadLengthsWithoutReadingTheBody) {
  struct Case {
    std::string sent;
    std::string error;
  };
  // The limit itself is accepted above; 1048577 is the first length refused. A header cut to two
  // bytes fails on the length, while two of ten promised bytes fail on the body.
  const Case cases[] = {
      {header(kRequestLimit + 1), "frame of 1048577 bytes is over the 1048576-byte limit"},
      {header(0xFFFFFFFF), "frame of 4294967295 bytes is over the 1048576-byte limit"},
      {header(0), "an empty frame is not a request"},
      {"", "could not read the frame length: the connection closed early"},
      {std::string("\0\0", 2), "could not read the frame length: the connection closed early"},
      {header(10) + "{}", "could not read the frame body: the connection closed early"},
  };
  for (const Case& c : cases) {
    SocketPair pair;
    pair.send(c.sent);
    pair.close_client();
    auto read = read_frame(pair.server());
    ASSERT_FALSE(read) << "sent " << c.sent.size() << " bytes";
    EXPECT_EQ(read.error(), c.error);
  }
}

TEST(RenderFrame, WritesTheLengthBigEndianThenTheBody) {
  SocketPair pair;
  // 0x010203 is 66051 bytes, and its four length bytes 00 01 02 03 all differ, so any swapped
  // order shows.
  const std::string body(0x010203, 'b');
  std::thread writer([&] {
    EXPECT_TRUE(write_frame(pair.server(), body));
    ::shutdown(pair.server(), SHUT_WR);
  });
  // Reads until end of stream, which arrives only because the writer shuts down its sending side.
  const std::string sent = read_all(pair.client());
  writer.join();
  ASSERT_EQ(sent.size(), 4 + body.size());
  EXPECT_EQ(sent.substr(0, 4), std::string("\x00\x01\x02\x03", 4));
  EXPECT_EQ(sent.substr(4), body);
}

TEST(RenderFrame, WritingToAPeerThatHungUpIsAnErrorNotASignal) {
  SocketPair pair;
  pair.close_client();
  // Writing to a closed peer normally raises SIGPIPE, which would end the test process; getting an
  // error back shows that it did not.
  auto written = write_frame(pair.server(), "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "could not write the frame length: Broken pipe");
}

}  // namespace
}  // namespace zarvi::automation::render
