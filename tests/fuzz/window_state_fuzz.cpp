// Fuzzes the window-state file reader: any text gives the records that read (none at worst), and
// what is written back from them reads as the same records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/window_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarvi::platform;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const WindowStates states = parse_window_states(input);
  for (const auto& [label, state] : states) {
    ZARVI_FUZZ_CHECK(state.width >= 1 && state.width <= 0x7fffffffu);
    ZARVI_FUZZ_CHECK(state.height >= 1 && state.height <= 0x7fffffffu);
  }
  const std::string written = window_states_json(states);
  ZARVI_FUZZ_CHECK(parse_window_states(written) == states);
  return 0;
}
