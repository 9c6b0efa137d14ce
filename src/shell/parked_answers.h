// Raw answers to calls that came as script messages, which carry no bytes: each waits under an
// unguessable id until the webview that made the call fetches it (once) over the fetch route.
// Touched on the main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/bytes.h"
#include "shell/webview_id.h"

namespace zarvi::shell {

class ParkedAnswers {
 public:
  // The id to fetch `bytes` by, for `owner` only.
  [[nodiscard]] Result<std::string> park(WebviewId owner, Bytes bytes);
  // The bytes, when `id` waits for `caller`; they are gone afterwards either way.
  [[nodiscard]] std::optional<Bytes> take(std::string_view id, WebviewId caller);
  // Forgets what waits for `owner` (its page went, or its window).
  void drop(WebviewId owner);

  [[nodiscard]] std::size_t size() const noexcept { return parked_.size(); }

 private:
  struct Parked {
    std::string id;
    WebviewId owner{};
    Bytes bytes;
  };
  std::vector<Parked> parked_;
};

}  // namespace zarvi::shell
