// How one render job ended, and the one-shot channel that carries it from whoever completes the
// job (the page's commands, a failed window) to the server thread that waits for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/poisonable.h"

namespace zarvi::automation::render {

namespace outcome {
// The export came back to the server: its bytes and the file name the tool proposed.
struct Bytes {
  std::string data;
  std::optional<std::string> filename;
  bool operator==(const Bytes&) const = default;
};
// The export went to the request's out path.
struct Written {
  std::string path;
  std::uint64_t size = 0;
  bool operator==(const Written&) const = default;
};
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};
}  // namespace outcome

using RenderOutcome = std::variant<outcome::Bytes, outcome::Written, outcome::Failed>;

// A job's end on the monotonic clock; Deadline::max() for none.
using Deadline = std::chrono::steady_clock::time_point;

// `limit_secs` from now, or Deadline::max() when that is more than the clock can hold.
[[nodiscard]] Deadline deadline_after(std::uint64_t limit_secs);

// What the waiting job gets when a holder of the channel's lock left by an exception.
inline constexpr std::string_view kOutcomePoisoned = "the render outcome is unavailable";

// Holds at most one outcome: the first one sent; later ones are dropped.
class OutcomeChannel {
 public:
  void send(RenderOutcome outcome);

  // The outcome, or nothing when `limit_secs` pass first. A limit too large to be a deadline
  // waits until an outcome arrives. A poisoned channel gives the failed outcome kOutcomePoisoned.
  [[nodiscard]] std::optional<RenderOutcome> wait_for(std::uint64_t limit_secs);
  // The same until `deadline`; Deadline::max() waits until an outcome arrives.
  [[nodiscard]] std::optional<RenderOutcome> wait_until(Deadline deadline);

 private:
  base::Poisonable<std::optional<RenderOutcome>> outcome_;
  std::condition_variable arrived_;
};

}  // namespace zarvi::automation::render
