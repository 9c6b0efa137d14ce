#include "support/wait_until.h"

#include <iostream>
#include <thread>

namespace zarvi::testing {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit, std::string_view what,
                std::chrono::milliseconds step) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) {
      // A zero limit only asks whether it holds now: that is no wait to report.
      if (limit.count() > 0) std::cerr << "gave up after " << limit.count() << " ms waiting for " << what << "\n";
      return false;
    }
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace zarvi::testing
