// How one render job ended, and the one-shot channel that carries it from whoever completes the
// job (the page's commands, a failed window) to the server thread that waits for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace zarvi::automation {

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

// Holds at most one outcome: the first one sent; later ones are dropped.
class RenderOutcomeChannel {
 public:
  void send(RenderOutcome outcome);

  // The outcome, or nothing when `limit_secs` pass first. A limit too large to be a deadline
  // waits until an outcome arrives.
  [[nodiscard]] std::optional<RenderOutcome> wait_for(std::uint64_t limit_secs);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<RenderOutcome> outcome_;
};

}  // namespace zarvi::automation
