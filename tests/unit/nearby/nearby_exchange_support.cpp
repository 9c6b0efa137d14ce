/*
 * Opens devices with a real listener and watches them from outside by polling their snapshots,
 * since the listener works on its own while the test thread waits. Beside that stands a plain
 * blocking socket client, with which a test can send any bytes, well framed or not, and see
 * whether the peer answers, closes or keeps waiting.
 */
#include "nearby_exchange_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "base/frames.h"
#include "nearby/nearby_test_hook.h"
#include "support/wait_until.h"

namespace zarvi::nearby::testing {

namespace {

// A bound on waiting for an event, not a measure: long enough for a loaded machine.
constexpr int kPatienceSteps = 2000;
// 2,000 steps of 10 ms bound a wait at about twenty seconds.
constexpr std::chrono::milliseconds kStep{10};

sockaddr_in ipv4(std::string_view address, std::uint16_t port) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  const std::string text(address);
  EXPECT_EQ(::inet_pton(AF_INET, text.c_str(), &out.sin_addr), 1) << text;
  return out;
}

}  // namespace

Device open_device(platform::net::ListenOn where, WallClockMs clock, NearbyTimings timings) {
  Device device{.nearby = Nearby::create(std::move(clock), timings), .port = 0};
  auto port = test_hook::open_listener(device.nearby, where);
  // The function returns a value, so a fatal gtest assertion cannot be used here; without a port
  // no test could go on.
  if (!port) {
    ADD_FAILURE() << port.error();
    std::abort();
  }
  device.port = *port;
  // A device that is not visible refuses invites, so it is made visible before any test sees it.
  test_hook::set_visible(*device.nearby, true);
  return device;
}

bool wait_for_snapshot(Nearby& nearby, const std::function<bool(const NearbySnapshot&)>& done) {
  return zarvi::testing::wait_until(
      [&] {
        auto snapshot = nearby_snapshot(nearby);
        // A snapshot that fails counts as "not yet", so a poisoned device runs into the time
        // limit.
        return snapshot && done(*snapshot);
      },
      kPatienceSteps * kStep, "a nearby snapshot that shows the awaited state", kStep);
}

std::size_t pending_count(Nearby& nearby) {
  auto snapshot = nearby_snapshot(nearby);
  return snapshot ? snapshot->invites.size() : 0;
}

base::UniqueFd connect_raw(std::string_view address, std::uint16_t port, std::string_view source) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!source.empty()) {
    // Port 0 leaves the choice of port to the kernel; only the source address is fixed.
    const sockaddr_in from = ipv4(source, 0);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) return {};
  }
  const sockaddr_in to = ipv4(address, port);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return {};
  return fd;
}

std::string framed(std::string_view body) {
  return base::frame_header(static_cast<std::uint32_t>(body.size())) + std::string(body);
}

// A failed assertion leaves only this helper, and the calling test runs on.
void send_frame(int fd, std::string_view body) { ASSERT_TRUE(base::write_all(fd, framed(body))); }

std::string read_to_end(int fd) {
  std::string all;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // A signal is no end of the stream, so the read is repeated. A close and a reset both end it
    // with what came so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return all;
    all.append(buffer, static_cast<std::size_t>(n));
  }
}

bool still_open(int fd) {
  char byte = 0;
  // Peeking leaves a waiting byte for a later read. Zero means the peer closed and one means it
  // sent something; only "would block" shows a quiet, open connection.
  const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace zarvi::nearby::testing
