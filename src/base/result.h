// Errors are values: a Result holds either the value or the message text that the caller (and in
// the end the page or the user) receives unchanged.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace zarvi::base {

template <class T>
using Result = std::expected<T, std::string>;

// The error side of a Result, for `return fail("…");` in functions of any Result type.
inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace zarvi::base

namespace zarvi {
using base::fail;
using base::Result;
}  // namespace zarvi

// Propagates an error early: `auto v = ZARVI_TRY(step());` inside a function that returns a Result.
// (g++ 12's <expected> lacks and_then/transform, and this reads better in long sequences.)
#define ZARVI_TRY(expr)                                        \
  ({                                                           \
    auto zarvi_try_result_ = (expr);                           \
    if (!zarvi_try_result_) return ::zarvi::base::fail(std::move(zarvi_try_result_).error()); \
    std::move(zarvi_try_result_).value();                      \
  })
