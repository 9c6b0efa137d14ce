// Waiting for something another process or thread brings about: `done` is asked every `step`
// until it answers true or `limit` has passed. A wait that runs out says on standard error what
// it waited for and for how long, so a failing test names the thing that never happened.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

namespace zarvi::testing {

// Whether `done` answered true within `limit`; `what` names the awaited state ("the peer listed").
[[nodiscard]] bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit, std::string_view what,
                              std::chrono::milliseconds step = std::chrono::milliseconds(20));

}  // namespace zarvi::testing
