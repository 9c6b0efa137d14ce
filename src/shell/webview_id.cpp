#include "shell/webview_id.h"

#include <atomic>

namespace zarvi::shell {

WebviewId next_webview_id() noexcept {
  // The process-wide sequence of webview ids.
  static std::atomic<std::uint64_t> webview_id_sequence{0};
  return WebviewId{webview_id_sequence.fetch_add(1, std::memory_order_relaxed) + 1};
}

}  // namespace zarvi::shell
