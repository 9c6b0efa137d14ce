// Our Noise implementation as a process, for an independent peer to talk to over its standard
// streams. Every frame, either way, is a 4-byte big-endian length and a body whose first byte says
// what it is:
//   to the driver:   'h' handshake message; 'm' transport message to open and echo;
//                    'x' + 4-byte big-endian N: send a transport message of N bytes of 0x5a
//   from the driver: 'K' our static public key; 'h' handshake message; 'H' handshake hash (32) and
//                    the remote static key (32); 'M' transport message; 'E' error text
//
//   noise_driver initiator|responder PROLOGUE_HEX
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native_transport/noise/builder.h"

namespace {

using namespace zarvi::native_transport::noise;
using Bytes = std::vector<std::uint8_t>;

// A pipe may hand over fewer bytes than asked for, so this goes on until the buffer is full. End
// of input and a read error both give false. A length of 0 succeeds without reading.
bool read_exactly(std::uint8_t* at, std::size_t length) {
  while (length > 0) {
    auto got = ::read(STDIN_FILENO, at, length);
    if (got <= 0) return false;
    at += got;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

// Returns nothing both at the end of input and for a frame cut short, so callers cannot tell the
// two apart. A length of 0 gives an empty body, which callers must check for before they look at
// its first byte.
std::optional<Bytes> read_frame() {
  std::uint8_t header[4];
  if (!read_exactly(header, 4)) return std::nullopt;
  // Each byte is widened to size_t before the shift; as a plain int, a first byte of 0x80 or more
  // would be shifted into the sign bit.
  std::size_t length = (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                       (std::size_t{header[2]} << 8) | header[3];
  Bytes body(length);
  if (!read_exactly(body.data(), length)) return std::nullopt;
  return body;
}

void write_frame(char kind, std::span<const std::uint8_t> body) {
  // The length counts the kind byte too: a body of 32 bytes is sent as 33, or 00 00 00 21.
  std::size_t length = body.size() + 1;
  Bytes frame{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
              static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
              static_cast<std::uint8_t>(kind)};
  frame.insert(frame.end(), body.begin(), body.end());
  std::size_t at = 0;
  while (at < frame.size()) {
    auto put = ::write(STDOUT_FILENO, frame.data() + at, frame.size() - at);
    // Without standard output there is no way left to report anything to the peer, so the process
    // ends at once with its own exit code.
    if (put <= 0) std::_Exit(3);
    at += static_cast<std::size_t>(put);
  }
}

void write_error(std::string_view text) {
  write_frame('E', std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Bytes from_hex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// Returns 2 when setup fails or the peer breaks the framing. A handshake that fails is a valid
// result for the peer to see: it is sent as an 'E' frame and the exit code is 0.
int run(Role role, const Bytes& prologue) {
  auto params = parse_protocol_name("Noise_XX_25519_ChaChaPoly_BLAKE2s");
  if (!params) return 2;
  Builder builder(*params);
  auto keys = builder.generate_keypair();
  if (!keys) return 2;
  write_frame('K', keys->public_key);
  builder.local_private_key(keys->private_key).prologue(prologue);
  auto handshake = role == Role::Initiator ? builder.build_initiator() : builder.build_responder();
  if (!handshake) return 2;

  // Large enough for each handshake message, as payloads are empty: in this pattern they take 32,
  // 96 and 64 bytes.
  Bytes scratch(1024);
  for (std::size_t m = 0; m < 3; ++m) {
    const std::string label = "hs" + std::to_string(m + 1) + ": ";
    // The initiator writes messages 0 and 2, the responder message 1. For a responder at m = 1
    // both sides of the comparison are false, so the turn is ours.
    bool ours = (m % 2 == 0) == (role == Role::Initiator);
    if (ours) {
      auto written = handshake->write_message({}, scratch);
      if (!written) return write_error(label + written.error()), 0;
      write_frame('h', std::span(scratch).first(*written));
      continue;
    }
    auto frame = read_frame();
    if (!frame || frame->empty() || (*frame)[0] != 'h') return 2;
    auto read = handshake->read_message(std::span(*frame).subspan(1), scratch);
    if (!read) return write_error(label + read.error()), 0;
  }
  // The hash and the remote key are copied now because into_transport below consumes the
  // handshake.
  Bytes summary(handshake->handshake_hash().begin(), handshake->handshake_hash().end());
  auto remote = handshake->remote_static();
  if (!remote) return 2;
  summary.insert(summary.end(), remote->begin(), remote->end());
  auto transport = std::move(*handshake).into_transport();
  if (!transport) return write_error("transport mode: " + transport.error()), 0;
  // Sent only once transport mode is ready, so a peer that has seen 'H' can start sending 'm' and
  // 'x' frames.
  write_frame('H', summary);

  Bytes plain(kMaxMessageLength + 64);
  Bytes sealed(kMaxMessageLength + 64);
  while (auto frame = read_frame()) {
    if (frame->empty()) return 2;
    std::span<const std::uint8_t> body = std::span(*frame).subspan(1);
    Bytes reply;
    if ((*frame)[0] == 'm') {
      auto opened = transport->decrypt(body, plain);
      // A message that does not open is reported and the loop goes on, so the peer can test what
      // the session accepts afterwards.
      if (!opened) {
        write_error(opened.error());
        continue;
      }
      reply = {'e', 'c', 'h', 'o', ':'};
      // Only the first *opened bytes belong to this message; the buffer is reused and may hold
      // older text behind them. Opening "hi" gives the reply "echo:hi".
      reply.insert(reply.end(), plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(*opened));
    } else if ((*frame)[0] == 'x' && body.size() == 4) {
      // For example, 00 00 01 00 asks for 256 bytes. A size that encrypt refuses comes back as an
      // 'E' frame, and the session continues.
      reply.assign((std::size_t{body[0]} << 24) | (std::size_t{body[1]} << 16) | (std::size_t{body[2]} << 8) | body[3],
                   0x5a);
    } else {
      return 2;
    }
    auto length = transport->encrypt(reply, sealed);
    if (!length) {
      write_error(length.error());
      continue;
    }
    write_frame('M', std::span(sealed).first(*length));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: noise_driver initiator|responder PROLOGUE_HEX\n", stderr);
    return 2;
  }
  std::string_view role = argv[1];
  if (role != "initiator" && role != "responder") return 2;
  return run(role == "initiator" ? Role::Initiator : Role::Responder, from_hex(argv[2]));
}
