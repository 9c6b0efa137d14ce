// The usual end of a command that waits: its work runs on the blocking pool and the command
// answers with what came out. A work that failed answers its own error as it is; a work that
// threw answers the exception's text behind the command's own words ("join failed: …"), so the
// page sees which step broke. All of it is a template, so there is no source beside this header.
#pragma once

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "shell/responder.h"
#include "shell/runtime.h"

namespace zarvi::shell {

// `work` returns a Result<T> and runs on the blocking pool. On success `answer(responder, value)`
// (or `answer(responder)` when T is void) gives the answer on the worker pool.
//   answer_blocking(runtime, std::move(call.responder()), "join failed: ",
//                   [] { return slow_lookup(); },
//                   [](Responder& responder, Found found) { responder.resolve(found.name); });
template <class Work, class Answer>
void answer_blocking(Runtime& runtime, Responder responder, std::string thrown_prefix, Work work, Answer answer) {
  using Outcome = std::invoke_result_t<Work&>;
  static_assert(std::same_as<typename Outcome::error_type, std::string>, "the work returns a Result");
  runtime.run_blocking(std::move(work), [responder = std::move(responder), thrown_prefix = std::move(thrown_prefix),
                                         answer = std::move(answer)](Result<Outcome> outcome) mutable {
    if (!outcome) return responder.reject(thrown_prefix + std::move(outcome).error());
    if (!*outcome) return responder.reject(std::move(*outcome).error());
    if constexpr (std::is_void_v<typename Outcome::value_type>) {
      answer(responder);
    } else {
      answer(responder, std::move(**outcome));
    }
  });
}

// For a work whose result is nothing: the answer is null.
template <class Work>
void answer_blocking(Runtime& runtime, Responder responder, std::string thrown_prefix, Work work) {
  answer_blocking(runtime, std::move(responder), std::move(thrown_prefix), std::move(work),
                  [](Responder& done) { done.resolve(nullptr); });
}

}  // namespace zarvi::shell
