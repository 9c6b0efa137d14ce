// Protocol-name parsing: Noise_<pattern>_<dh>_<cipher>_<hash>.
#include "native_transport/noise/noise_params.h"

#include <vector>

namespace zarvi::native_transport::noise {

namespace {

// Splits a protocol name at its underscores and accepts it only if there are five parts and each
// is the one supported value.
std::vector<std::string_view> split_on_underscore(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    auto at = text.find('_');
    // On the last round `at` is npos and substr takes all that is left, even nothing: "a_" gives
    // "a" and "".
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

Result<NoiseParams> parse_protocol_name(std::string_view name) {
  auto parts = split_on_underscore(name);
  if (parts.size() != 5 || parts[0] != "Noise") return fail("malformed protocol name");
  if (parts[1] != "XX") return fail("unsupported handshake pattern");
  if (parts[2] != "25519") return fail("unsupported DH function");
  if (parts[3] != "ChaChaPoly") return fail("unsupported cipher");
  if (parts[4] != "BLAKE2s") return fail("unsupported hash");
  // The enum fields keep their defaults, which agree with the parts just checked.
  return NoiseParams{.name = std::string(name)};
}

}  // namespace zarvi::native_transport::noise
