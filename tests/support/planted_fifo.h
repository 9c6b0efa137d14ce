// A FIFO put where a program expects a file, to show that the program never waits on it. Opening
// a FIFO waits for the other end (a reader for a writer, a writer for a reader), so code that does
// would hang its test; run through
// returns_without_waiting, it fails the test instead.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

namespace zarvi::testing {

// Makes a FIFO at `path` (mode 0600) in place of whatever was there; throws when it cannot.
void plant_fifo(const std::filesystem::path& path);

// Runs `call` on a thread of its own. Whether it returned within `patience`; if it did not, each
// reader waiting on the FIFO at `fifo` is given a writer that goes away at once, and each waiting
// writer a reader that takes what it writes, so that the call ends before this returns false.
[[nodiscard]] bool returns_without_waiting(const std::filesystem::path& fifo, const std::function<void()>& call,
                                           std::chrono::milliseconds patience = std::chrono::seconds(10));

}  // namespace zarvi::testing
