/*
 * Cuts a byte stream at its NULs, holding an unfinished message in partial_ from one feed() to the
 * next.
 */
#include "capture/devtools/message_splitter.h"

#include <cstring>
#include <utility>

namespace zarvi::capture::devtools {

Result<void> MessageSplitter::feed(std::string_view bytes, const std::function<void(std::string&&)>& on_message) {
  while (!bytes.empty()) {
    const void* end = std::memchr(bytes.data(), '\0', bytes.size());
    const std::size_t take =
        end == nullptr ? bytes.size() : static_cast<std::size_t>(static_cast<const char*>(end) - bytes.data());
    // Checked before appending, so partial_ stays within the cap: with a cap of 4, two kept bytes
    // and three new ones make 5 and fail.
    if (partial_.size() + take > max_bytes_) {
      partial_.clear();
      return fail("a message from the browser is longer than " + std::to_string(max_bytes_) + " bytes");
    }
    partial_.append(bytes.substr(0, take));
    if (end == nullptr) break;
    on_message(std::exchange(partial_, std::string()));
    bytes.remove_prefix(take + 1);
  }
  return {};
}

}  // namespace zarvi::capture::devtools
