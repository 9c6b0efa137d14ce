#include "shell/parked_answers.h"

#include <algorithm>
#include <utility>

#include "base/random_token.h"

namespace zarvi::shell {

namespace {

constexpr std::size_t kIdBytes = 16;

}  // namespace

Result<std::string> ParkedAnswers::park(WebviewId owner, Reply answer) {
  std::string id = ZARVI_TRY(base::random_hex_token(kIdBytes));
  parked_.push_back({.id = id, .owner = owner, .answer = std::move(answer)});
  return id;
}

std::optional<Reply> ParkedAnswers::take(std::string_view id, WebviewId caller) {
  const auto found = std::find_if(parked_.begin(), parked_.end(),
                                  [&](const Parked& p) { return base::token_equals(p.id, id); });
  if (found == parked_.end()) return std::nullopt;
  std::optional<Reply> answer;
  // An id presented by another webview is spent too: it was seen where it does not belong.
  if (found->owner == caller) answer = std::move(found->answer);
  parked_.erase(found);
  return answer;
}

void ParkedAnswers::drop(WebviewId owner) {
  std::erase_if(parked_, [&](const Parked& p) { return p.owner == owner; });
}

}  // namespace zarvi::shell
