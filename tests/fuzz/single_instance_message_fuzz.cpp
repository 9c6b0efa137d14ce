// Fuzzes the hand-over message of a second launch: the input is a message body. A body that
// decodes must be exactly the encoding of what it decoded to, since the form has one spelling.
// The input split at NUL bytes is also a launch to encode and decode back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/single_instance_message.h"

namespace {

using namespace zarvi::platform;

void check_body(std::string_view body) {
  const auto decoded = decode_hand_over(body);
  if (!decoded) {
    ZARVI_FUZZ_CHECK(!decoded.error().empty());
    return;
  }
  ZARVI_FUZZ_CHECK(decoded->args.size() <= kHandOverMaxArgs);
  const auto encoded = encode_hand_over(*decoded);
  ZARVI_FUZZ_CHECK(encoded.has_value());
  ZARVI_FUZZ_CHECK(*encoded == body);
}

// First piece is the working folder, the rest are the arguments.
void check_launch(std::string_view input) {
  LaunchHandOver launch;
  std::size_t start = 0;
  bool first = true;
  while (start <= input.size()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    std::string piece(input.substr(start, end - start));
    if (first) {
      launch.working_folder = std::move(piece);
      first = false;
    } else {
      launch.args.push_back(std::move(piece));
    }
    start = end + 1;
  }
  const auto encoded = encode_hand_over(launch);
  if (!encoded) {
    ZARVI_FUZZ_CHECK(!launch.working_folder.empty() && !launch.working_folder.starts_with('/'));
    return;
  }
  const auto decoded = decode_hand_over(*encoded);
  ZARVI_FUZZ_CHECK(decoded.has_value());
  ZARVI_FUZZ_CHECK(*decoded == launch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_body(input);
  check_launch(input);
  return 0;
}
