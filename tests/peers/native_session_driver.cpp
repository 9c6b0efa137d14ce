// The native sessions of one device as a line-oriented process, for peers written in other
// languages. It listens on loopback and says "port N" on standard output. Then each line of standard
// input is one request, words separated by single spaces, answered by one JSON line, {"ok":VALUE} or
// {"error":MESSAGE}:
//   clock MS               the wall clock the sessions read from now on      -> null
//   connect HOST PORT      native_connect to a peer at HOST:PORT             -> {sessionId, plateHex}
//   send ID LANE [DATA]    native_send (DATA is base64; absent: empty)       -> null
//   recv ID                native_recv                                       -> [{lane, data}]
//   adopt ID / close ID / plate ID / poll                                    -> as the page sees them
//   size                   entries in the registry                           -> N
// The wall clock starts at the real time and stays where "clock" puts it.
//
//   native_session_driver [WRITE_TIMEOUT_MS]     (default: the program's)
#include <nlohmann/json.hpp>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/ip_address.h"
#include "native_transport/native_listener.h"
#include "native_transport/native_session_commands.h"
#include "native_transport/native_sessions.h"
#include "nearby/nearby.h"
#include "nearby/nearby_test_hook.h"

namespace {

using namespace zarvi;
using namespace zarvi::native_transport;

constexpr const char* kPeerId = "peer._zarvi._tcp.local.";

struct Device {
  std::shared_ptr<std::atomic<std::uint64_t>> clock;
  std::shared_ptr<NativeSessions> sessions;
  std::shared_ptr<nearby::Nearby> nearby;
};

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  while (true) {
    const auto space = line.find(' ');
    words.emplace_back(line.substr(0, space));
    if (space == std::string_view::npos) return words;
    line.remove_prefix(space + 1);
  }
}

template <class Number>
Result<Number> number_of(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return fail("not a number: " + std::string(text));
  return value;
}

Result<nlohmann::ordered_json> connect(Device& device, std::string_view host, std::string_view port_text) {
  const auto address = base::IpAddress::parse(host);
  if (!address) return fail("not an address: " + std::string(host));
  const auto port = ZARVI_TRY(number_of<std::uint16_t>(port_text));
  nearby::test_hook::insert_peer(
      *device.nearby, kPeerId,
      nearby::NearbyPeer{.name = "Peer", .kind = 'd', .address = *address, .exchange_port = 0, .transport_port = port});
  return native_connect_reply_json(ZARVI_TRY(native_connect(*device.sessions, *device.nearby, kPeerId)));
}

Result<nlohmann::ordered_json> handle(Device& device, const std::vector<std::string>& words) {
  const std::string& op = words.front();
  const auto arity = [&](std::size_t least, std::size_t most) -> Result<void> {
    if (words.size() < least + 1 || words.size() > most + 1) return fail("wrong number of words for " + op);
    return {};
  };
  NativeSessions& sessions = *device.sessions;
  if (op == "clock") {
    ZARVI_TRY(arity(1, 1));
    device.clock->store(ZARVI_TRY(number_of<std::uint64_t>(words[1])));
    return nullptr;
  }
  if (op == "connect") {
    ZARVI_TRY(arity(2, 2));
    return connect(device, words[1], words[2]);
  }
  if (op == "send") {
    ZARVI_TRY(arity(2, 3));
    ZARVI_TRY(native_send(sessions, words[1], words[2], words.size() > 3 ? words[3] : std::string()));
    return nullptr;
  }
  if (op == "recv") {
    ZARVI_TRY(arity(1, 1));
    return nlohmann::ordered_json::parse(native_inbound_messages_text(ZARVI_TRY(native_recv(sessions, words[1]))));
  }
  if (op == "adopt") {
    ZARVI_TRY(arity(1, 1));
    return native_adopt(sessions, words[1]);
  }
  if (op == "close") {
    ZARVI_TRY(arity(1, 1));
    native_close(sessions, words[1]);
    return nullptr;
  }
  if (op == "plate") {
    ZARVI_TRY(arity(1, 1));
    const auto plate = native_plate(sessions, words[1]);
    return plate ? nlohmann::ordered_json(*plate) : nlohmann::ordered_json(nullptr);
  }
  if (op == "poll") {
    ZARVI_TRY(arity(0, 0));
    return native_connect_replies_json(native_poll_inbound(sessions));
  }
  if (op == "size") {
    ZARVI_TRY(arity(0, 0));
    return sessions.size();
  }
  return fail("unknown op " + op);
}

std::string answer(const Result<nlohmann::ordered_json>& result) {
  // The replies are written as they are, so that the peer sees the page's key order.
  if (result) return "{\"ok\":" + result->dump() + "}";
  return "{\"error\":" + nlohmann::json(result.error()).dump() + "}";
}

}  // namespace

int main(int argc, char** argv) {
  NativeTimings timings;
  if (argc > 1) {
    const auto write_timeout = number_of<std::uint32_t>(argv[1]);
    if (!write_timeout) {
      std::cerr << write_timeout.error() << '\n';
      return 2;
    }
    timings.write_timeout = std::chrono::milliseconds(*write_timeout);
  }
  Device device;
  device.clock = std::make_shared<std::atomic<std::uint64_t>>(base::wall_clock_ms());
  device.sessions = NativeSessions::create(NativeEnvironment{
      .wall_clock_ms = [clock = device.clock] { return clock->load(); },
      .start_thread = {},
      .listen_on = platform::net::ListenOn::Loopback,
      .timings = timings,
  });
  device.nearby = nearby::Nearby::create();
  const auto port = native_listen(device.sessions);
  if (!port) {
    std::cerr << port.error() << '\n';
    return 1;
  }
  std::cout << "port " << *port << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << answer(handle(device, words_of(line))) << std::endl;
  }
  return 0;
}
