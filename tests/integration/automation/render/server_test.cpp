// The connection handler on a real loopback socket, with a stand-in for the webview side.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "automation/render/connection.h"
#include "automation/render/listener.h"
#include "base/frames.h"
#include "fake_host.h"
#include "support/planted_fifo.h"
#include "support/scratch_folder.h"

namespace zarvi::automation::render {
namespace {

namespace fs = std::filesystem;

// The server and every request body built here share this token, so a refusal in these tests comes
// from how a case alters or drops it.
const std::string kToken = "0123456789abcdef0123456789abcdef";

// `rest` is a run of JSON members without the outer braces, and a comma goes in front only when
// there is one. An empty `rest` gives a body that holds the token alone, and `"op":"ping"` gives
// `{"token":"…","op":"ping"}`. Nothing is escaped, so callers pass text that is already valid
// JSON, or broken on purpose.
std::string body_with_token(const std::string& rest) {
  return R"({"token":")" + kToken + "\"" + (rest.empty() ? "" : "," + rest) + "}";
}

// Each test gets its own listener, slot and server thread, so a job left behind in one test cannot
// hold the slot of another. The server runs inside the test process, and the tests reach it
// through real sockets.
class RenderServer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto listener = listen_on_loopback();
    ASSERT_TRUE(listener) << listener.error();
    // The port is read before the listener is moved from on the next line. The kernel picks it, so
    // clients must take it from here.
    port_ = listener->port();
    // The listener lives on the heap at a fixed address because the server thread uses it by
    // reference while TearDown calls stop() on it.
    listener_ = std::make_unique<platform::net::TcpListener>(std::move(*listener));

    auto slot = std::make_shared<RenderSlot>();
    // The service and the fake host get the same slot, since a job is claimed and finished through
    // it from both sides. `activity_` and the `this` held by `env` are borrowed, so the fixture
    // must outlive the server thread.
    service_ = Service{
        .token = kToken,
        .version = "1.1.0",
        .slot = slot,
        .host = std::make_shared<testing::FakeJobHost>(slot),
        .activity = &activity_,
        .env = [this](std::string_view name) -> std::optional<std::string> {
          // Only the job limit is answered; other names count as unset. The answer "1" is why
          // time-out replies say "within 1s" and why a hanging job costs a test about one second.
          if (name != "ZARVI_CLI_TIMEOUT") return std::nullopt;
          // The flag is read at each lookup, so a test can make one request fail and let the next
          // succeed on the same server.
          if (env_throws_) throw std::runtime_error("the environment broke on purpose");
          return "1";
        },
        .socket_timeout = socket_timeout_,
    };
    // The thread starts last because serve() reads `service_` and the listener from its first
    // moment.
    server_ = std::thread([this] { serve(service_, *listener_); });
  }

  void TearDown() override {
    // stop() must come before join(): it is what makes serve() return, and without it the join
    // would wait forever.
    listener_->stop();
    server_.join();
  }

  // Binding before connecting fixes the address the server sees as its peer. The local port stays
  // 0, so the kernel picks a free one. The caller owns the returned descriptor and must close it.
  int connect_from(const char* source) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port_);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server), 0);
    return fd;
  }

  // Sends raw bytes, then reads the one reply frame (empty when the server sent none).
  std::string exchange(const std::string& sent, const char* source = "127.0.0.1") {
    const int fd = connect_from(source);
    // The write side is shut down right after this, so a frame shorter than its header promises is
    // seen as an early close at once instead of waiting for the socket time-out.
    EXPECT_TRUE(base::write_all(fd, sent));
    ::shutdown(fd, SHUT_WR);
    // UINT32_MAX is the largest length a 32-bit header can announce, so no reply is refused by the
    // client for its size.
    auto reply = base::read_frame(fd, UINT32_MAX);
    ::close(fd);
    return reply ? *reply : std::string();
  }

  // The header announces exactly the body's size, so tests that use this helper exercise the JSON
  // and the job, never the framing.
  std::string request(const std::string& body) { return exchange(base::frame_header(static_cast<std::uint32_t>(body.size())) + body); }

  std::uint16_t port_ = 0;
  std::unique_ptr<platform::net::TcpListener> listener_;
  Activity activity_;
  Service service_;
  // Atomic because the test thread sets it while the server thread reads it inside `env`.
  std::atomic<bool> env_throws_{false};
  // SetUp copies this into the service, so a derived fixture has to change it in its constructor;
  // a later change has no effect.
  std::chrono::milliseconds socket_timeout_ = kSocketTimeout;
  std::thread server_;
  // Declared before `folder_`, which is initialised from it; members are initialised in order of
  // declaration.
  const zarvi::testing::ScratchFolder scratch_{"render-server"};
  const fs::path folder_ = scratch_.path();
};

TEST_F(RenderServer, AnswersEveryKindOfRequest) {
  // The server is a thread of this process, so the pid it reports is the test's own.
  const std::string pid = std::to_string(::getpid());
  const std::string out = (folder_ / "out.txt").string();
  struct Case {
    std::string body;
    std::string reply;
  };
  // The token cases cover a wrong one, a missing one and the right one with one character added,
  // so matching a prefix is not enough. They share one reply, which does not tell the client which
  // case it hit. "PING" in capitals is not a ping: with a toolUrl it runs as a render job.
  const Case cases[] = {
      {body_with_token(R"("op":"ping","toolId":"ignored")"),
       R"({"ok":true,"pid":)" + pid + R"(,"pong":true,"version":"1.1.0"})"},
      {R"({"op":"ping","token":"wrong"})", R"({"error":"wrong or missing token","ok":false})"},
      {R"({"op":"ping"})", R"({"error":"wrong or missing token","ok":false})"},
      {R"({"op":"ping","token":")" + kToken + "0\"}", R"({"error":"wrong or missing token","ok":false})"},
      {body_with_token(R"("toolId":"fake-echo","query":"?a=1","params":{"b":"x y"})"),
       R"({"bytes":"ZWNobzphPTEmYj14JTIweSZleHBvcnQ9MQ==","filename":"echo.txt","ok":true,"size":25})"},
      {body_with_token(R"("op":"PING","toolUrl":"https://app.example/#/tool/fake-binary")"),
       R"({"bytes":")" +
           std::string("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZH"
                       "SElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6P"
                       "kJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX"
                       "2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==") +
           R"(","filename":null,"ok":true,"size":256})"},
      {body_with_token(R"("toolId":"fake-echo","outPath":")" + out + "\""),
       R"({"ok":true,"path":")" + out + R"(","size":13})"},
      {body_with_token(R"("toolId":"fake-fail")"), R"({"error":"the tool failed on purpose","ok":false})"},
      {body_with_token(R"("toolId":"fake-empty")"),
       R"({"error":"the render finished without producing any bytes","ok":false})"},
      {body_with_token(R"("toolId":"fake-nowindow")"),
       R"({"error":"could not open the render window: no display","ok":false})"},
      {body_with_token(R"("toolId":"fake-hang")"),
       R"({"error":"the render did not finish within 1s. Set ZARVI_RENDER_IDLE aside and raise ZARVI_CLI_TIMEOUT to give it longer.","ok":false})"},
      {body_with_token(R"("toolId":"fake-echo","params":{"9":"x"})"),
       R"({"error":"\"9\" is not a usable parameter name","ok":false})"},
      {body_with_token(""),
       R"({"error":"a render job needs toolUrl, or toolId with an optional query","ok":false})"},
      {body_with_token(R"("toolId":"fake-echo","outPath":"-")"),
       R"({"error":"a render job cannot write to stdout; leave outPath out to get the bytes back","ok":false})"},
      {body_with_token(R"("toolId":"x"} trailing)"),
       R"({"error":"could not read the request: trailing characters at line 1 column 61","ok":false})"},
  };
  // One server takes the cases in turn, so each job that fails or times out must also leave the
  // slot free for the case after it.
  for (const Case& c : cases) EXPECT_EQ(request(c.body), c.reply) << c.body;

  // The outPath case replied with size 13 and no bytes. The file must hold exactly those 13:
  // "echo:" is 5 and "export=1" is 8.
  std::ifstream written(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()), "echo:export=1");
}

TEST_F(RenderServer, AnswersFramingErrorsAndGoesOn) {
  struct Case {
    std::string sent;
    std::string reply;
  };
  // The first header announces 1048577 bytes, one over the limit, and no body follows: the refusal
  // comes from the header alone. The third announces 100 bytes and delivers 2 before the write
  // side closes.
  const Case cases[] = {
      {base::frame_header(1'048'577), R"({"error":"frame of 1048577 bytes is over the 1048576-byte limit","ok":false})"},
      {base::frame_header(0), R"({"error":"an empty frame is not a request","ok":false})"},
      {base::frame_header(100) + "{}",
       R"({"error":"could not read the frame body: the connection closed early","ok":false})"},
      {"\x00\x01", R"({"error":"could not read the frame length: the connection closed early","ok":false})"},
  };
  for (const Case& c : cases) EXPECT_EQ(exchange(c.sent), c.reply);
  // A normal request after the bad frames shows that each of them cost only its own connection.
  // The first 11 characters are `{"ok":true,`; the rest holds the pid and version.
  EXPECT_EQ(request(body_with_token(R"("op":"ping")")).substr(0, 11), R"({"ok":true,)");
}

TEST_F(RenderServer, RefusesAnOutputPathWithANulAndWritesNothing) {
  const std::string cut = (folder_ / "cut").string();
  const std::string refused = R"({"error":"the output path holds a NUL character","ok":false})";
  for (const std::string& fields : {R"("toolId":"fake-echo","outPath":")" + cut + R"(\u0000.txt")",
                                    R"("toolId":"fake-echo","params":{"output":")" + cut + R"(\u0000.txt"})"}) {
    EXPECT_EQ(request(body_with_token(fields)), refused) << fields;
  }
  // A C file call stops at the NUL and would have created "cut", so that is the name to look for,
  // not "cut.txt".
  EXPECT_FALSE(fs::exists(cut));
}

class RenderServerShortDeadline : public RenderServer {
 protected:
  // The base constructor has already set the default and SetUp has not run yet, so the server
  // starts with 300 ms.
  RenderServerShortDeadline() { socket_timeout_ = std::chrono::milliseconds(300); }
};

// One deadline covers the whole request frame: neither silence nor a trickle of bytes holds the
// server, and the client learns why.
TEST_F(RenderServerShortDeadline, ARequestFrameMustArriveWithinOneDeadline) {
  // This client sends nothing and leaves its write side open, unlike exchange(), so only the
  // deadline can end the wait.
  const int silent = connect_from("127.0.0.1");
  auto reply = base::read_frame(silent, UINT32_MAX);
  ::close(silent);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, R"({"error":"could not read the frame length: timed out","ok":false})");

  // 100 body bytes, one every 20 ms: each read is quick, the whole frame is not.
  const int trickling = connect_from("127.0.0.1");
  std::atomic<bool> answered{false};
  // The sender needs its own thread because this one blocks in read_frame() until the reply comes.
  // All 100 bytes would take 2 seconds, and at 300 ms only about 15 have gone out, so a deadline
  // restarted by each byte would not fire.
  std::thread trickle([&] {
    if (!base::write_all(trickling, base::frame_header(100))) return;
    for (int i = 0; i < 100 && !answered; ++i) {
      // The server may close the connection while bytes are still being sent. MSG_NOSIGNAL turns
      // that into a failed send; SIGPIPE would end the whole test process.
      if (::send(trickling, "x", 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  reply = base::read_frame(trickling, UINT32_MAX);
  answered = true;
  // The join comes before the descriptor is closed, so the sender cannot write to a number that
  // has been given to something else.
  trickle.join();
  ::close(trickling);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, R"({"error":"could not read the frame body: timed out","ok":false})");
}

TEST_F(RenderServer, ALibraryFailureBeforeTheJobIsAnsweredAndTheServerGoesOn) {
  // The throw happens while the job's limit is looked up, before the host is asked for anything,
  // so it is answered as an error. A throw from the host during the job ends the process instead,
  // as RenderServerThread shows.
  env_throws_ = true;
  EXPECT_EQ(request(body_with_token(R"("toolId":"fake-echo")")),
            R"({"error":"internal error: the environment broke on purpose","ok":false})");
  // The reply has been read by now, so the first request's lookup is over and cannot see this
  // change.
  env_throws_ = false;
  EXPECT_EQ(request(body_with_token(R"("toolId":"fake-echo")")),
            R"({"bytes":"ZWNobzpleHBvcnQ9MQ==","filename":"echo.txt","ok":true,"size":13})");
}

// A job that throws once it holds the slot ends the process through the thread's fatal edge.
TEST(RenderServerThread, AJobThatThrowsEndsTheProcess) {
  // The "threadsafe" style runs the test binary anew for the child, instead of continuing from a
  // fork of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child leaves with 1 when its own setup fails, so 101 together with the message on stderr
  // can only come from the server thread's failure. Its main thread pauses forever at the end, so
  // that it never exits first.
  EXPECT_EXIT(
      {
        auto listener = listen_on_loopback();
        if (!listener) std::_Exit(1);
        const std::uint16_t port = listener->port();
        auto slot = std::make_shared<RenderSlot>();
        static Activity activity;
        start_server_thread(std::make_shared<const Service>(Service{
                                       .token = kToken,
                                       .version = "1.1.0",
                                       .slot = slot,
                                       .host = std::make_shared<testing::FakeJobHost>(slot),
                                       .activity = &activity,
                                   }),
                                   std::move(*listener));
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) std::_Exit(1);
        const std::string body = body_with_token(R"("toolId":"fake-throw")");
        (void)base::write_all(fd, base::frame_header(static_cast<std::uint32_t>(body.size())) + body);
        // Never answered: unwinding closes the connection, then the thread's edge ends the process.
        (void)base::read_frame(fd, UINT32_MAX);
        for (;;) ::pause();
      },
      ::testing::ExitedWithCode(101), "the render-server thread failed: the host broke on purpose");
}

TEST_F(RenderServer, ServesAllOfTheLoopbackNetwork) {
  const std::string ping = body_with_token(R"("op":"ping")");
  const std::string reply =
      exchange(base::frame_header(static_cast<std::uint32_t>(ping.size())) + ping, "127.0.0.2");
  EXPECT_EQ(reply.substr(0, 11), R"({"ok":true,)");
}

TEST_F(RenderServer, AJobStillRunningWhenTheLimitPassesEndsAndTheNextOneRuns) {
  EXPECT_NE(request(body_with_token(R"("toolId":"fake-hang")")).find("did not finish within 1s"), std::string::npos);
  // The bytes come back only if the timed-out job has given up the slot.
  EXPECT_EQ(request(body_with_token(R"("toolId":"fake-echo")")),
            R"({"bytes":"ZWNobzpleHBvcnQ9MQ==","filename":"echo.txt","ok":true,"size":13})");
}

// The "1s" comes from the fixture's `env`, which answers "1" for ZARVI_CLI_TIMEOUT.
const std::string kTimedOut =
    R"({"error":"the render did not finish within 1s. Set ZARVI_RENDER_IDLE aside and raise ZARVI_CLI_TIMEOUT to give it longer.","ok":false})";

// A file that cannot be opened reads as an empty string, so comparing with "" would not tell a
// missing file from an empty one.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The page sent its export before the limit, but the main thread took it only after: the client
// hears of the time-out, and the file is the one from before the job.
TEST_F(RenderServer, AnExportHandledAfterTheLimitLeavesTheFileAsItWas) {
  const fs::path out = folder_ / "out.txt";
  scratch_.write("out.txt", "before the job");
  EXPECT_EQ(request(body_with_token(R"("toolId":"fake-late-write","outPath":")" + out.string() + "\"")), kTimedOut);
  EXPECT_EQ(read_file(out), "before the job");
  // One entry in the folder means that the late export left no temporary file beside the old one.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// An out path that is a FIFO no one reads holds neither the main thread nor the slot past the
// job's limit: the job ends with its time-out and the next one is served.
TEST_F(RenderServer, AFifoThatNoOneReadsEndsTheJobAtItsLimitAndTheNextOneRuns) {
  const fs::path fifo = folder_ / "fifo";
  zarvi::testing::plant_fifo(fifo);
  std::string reply;
  // The request itself takes about the job's 1-second limit, so the 30 seconds leave ample room on
  // a slow machine. The reply is taken out by reference and checked below.
  EXPECT_TRUE(zarvi::testing::returns_without_waiting(
      fifo, [&] { reply = request(body_with_token(R"("toolId":"fake-echo","outPath":")" + fifo.string() + "\"")); },
      std::chrono::seconds(30)));
  EXPECT_EQ(reply, kTimedOut);
  EXPECT_EQ(request(body_with_token(R"("toolId":"fake-echo")")),
            R"({"bytes":"ZWNobzpleHBvcnQ9MQ==","filename":"echo.txt","ok":true,"size":13})");
}

TEST(RenderPeer, OnlyLoopbackAddressesAreServed) {
  struct Case {
    int family;
    const char* address;
    bool served;
  };
  const Case cases[] = {
      {AF_INET, "127.0.0.1", true},      {AF_INET, "127.255.255.254", true},
      {AF_INET, "10.0.0.1", false},      {AF_INET, "128.0.0.1", false},
      {AF_INET6, "::1", true},           {AF_INET6, "::ffff:127.0.0.1", false},
      {AF_INET6, "::", false},           {AF_INET6, "fe80::1", false},
  };
  for (const Case& c : cases) {
    // sockaddr_storage is large enough and aligned for both families. It starts zeroed for each
    // case, so nothing carries over from the one before.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (c.family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
      v4->sin_family = AF_INET;
      // A mistyped address has to stop the test here; otherwise the zeroed address would be
      // checked in its place.
      ASSERT_EQ(::inet_pton(AF_INET, c.address, &v4->sin_addr), 1);
      length = sizeof(sockaddr_in);
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
      v6->sin6_family = AF_INET6;
      ASSERT_EQ(::inet_pton(AF_INET6, c.address, &v6->sin6_addr), 1);
      length = sizeof(sockaddr_in6);
    }
    EXPECT_EQ(is_loopback_peer(reinterpret_cast<sockaddr*>(&storage), length), c.served) << c.address;
  }
  // A peer of another family is refused whatever its address bytes are.
  sockaddr unix_peer{};
  unix_peer.sa_family = AF_UNIX;
  EXPECT_FALSE(is_loopback_peer(&unix_peer, sizeof unix_peer));
}

}  // namespace
}  // namespace zarvi::automation::render
