// How the answer to one pending invite reaches the connection that waits for it: the answering
// command hands it over without waiting, and the connection waits for it with a time limit.
// An answer is an optional token: a token means reply with it, none means decline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace zarvi::nearby {

using NearbyAnswer = std::optional<std::string>;

class AnswerChannel {
 public:
  // Only the first answer counts; later ones are dropped.
  void send(NearbyAnswer answer);

  // The answer, or nothing when `limit` passed first.
  [[nodiscard]] std::optional<NearbyAnswer> receive_for(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<NearbyAnswer> answer_;
};

}  // namespace zarvi::nearby
