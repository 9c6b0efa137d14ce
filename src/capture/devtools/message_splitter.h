// Cuts the browser's DevTools output into messages: each JSON text ends with one NUL byte. A message
// that grows past the cap ends the stream with an error, so a runaway peer cannot exhaust memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::capture::devtools {

// The browser's own limit on one DevTools message.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{256} * 1024 * 1024;

class MessageSplitter {
 public:
  explicit MessageSplitter(std::size_t max_message_bytes = kMaxMessageBytes) : max_bytes_(max_message_bytes) {}

  // Hands every message completed by `bytes` to `on_message`, in order, and keeps the rest. After
  // an error the splitter must not be fed again.
  [[nodiscard]] Result<void> feed(std::string_view bytes, const std::function<void(std::string&&)>& on_message);

  // Bytes of a message not yet ended by its NUL.
  [[nodiscard]] std::size_t pending_bytes() const noexcept { return partial_.size(); }

 private:
  std::size_t max_bytes_;
  std::string partial_;
};

}  // namespace zarvi::capture::devtools
