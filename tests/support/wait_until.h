// Waiting for something another process or thread brings about: `done` is asked every `step`
// until it answers true or `limit` has passed.
#pragma once

#include <chrono>
#include <functional>

namespace zarvi::testing {

// Whether `done` answered true within `limit`.
[[nodiscard]] bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                              std::chrono::milliseconds step = std::chrono::milliseconds(20));

}  // namespace zarvi::testing
