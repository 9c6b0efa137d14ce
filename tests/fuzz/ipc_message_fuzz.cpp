// Fuzzes the reader of command messages, which any frame of the page can post: text without the
// token is refused for the token whatever follows it, and a call that reads never carries the
// token among its headers and always has a name and the JSON content type.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "shell/ipc_message.h"

namespace {

void check_call(const std::string& message, const zarvi::shell::IpcToken& token) {
  const auto call = zarvi::shell::read_ipc_message(message, token);
  if (!call) {
    ZARVI_FUZZ_CHECK(!call.error().message.empty());
    return;
  }
  ZARVI_FUZZ_CHECK(message.starts_with(std::string(token.text()) + "\n"));
  ZARVI_FUZZ_CHECK(!call->command.empty());
  int content_types = 0;
  for (const zarvi::shell::Header& h : call->headers) {
    ZARVI_FUZZ_CHECK(h.name != zarvi::shell::kIpcTokenHeader);
    if (h.name == "content-type") {
      ++content_types;
      ZARVI_FUZZ_CHECK(h.value == "application/json");
    }
  }
  ZARVI_FUZZ_CHECK(content_types == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zarvi::shell::IpcToken token = zarvi::shell::IpcToken::from_text("0123456789abcdef0123456789abcdef");
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (!input.starts_with(token.text())) {
    const auto refused = zarvi::shell::read_ipc_message(input, token);
    ZARVI_FUZZ_CHECK(!refused && refused.error().message == "command call refused: no valid token");
  }
  check_call(input, token);
  check_call(std::string(token.text()) + "\n" + input, token);
  return 0;
}
