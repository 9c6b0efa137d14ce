// Answers to calls that came as script messages which that route does not carry well: raw bytes,
// which it cannot carry at all, and large JSON texts, which it copies whole several times on their
// way to the page. Each waits under an unguessable id until the webview that made the call fetches
// it (once) over the fetch route, which streams it from the one text or buffer held here.
// Touched on the main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/reply.h"
#include "shell/webview_id.h"

namespace zarvi::shell {

class ParkedAnswers {
 public:
  // The id to fetch `answer` (JSON text or raw bytes) by, for `owner` only.
  [[nodiscard]] Result<std::string> park(WebviewId owner, Reply answer);
  // The answer, when `id` waits for `caller`; it is gone afterwards either way.
  [[nodiscard]] std::optional<Reply> take(std::string_view id, WebviewId caller);
  // Forgets what waits for `owner` (its page went, or its window).
  void drop(WebviewId owner);

  [[nodiscard]] std::size_t size() const noexcept { return parked_.size(); }

 private:
  struct Parked {
    std::string id;
    WebviewId owner{};
    Reply answer;
  };
  std::vector<Parked> parked_;
};

}  // namespace zarvi::shell
