/*
 * Turns each kind of answer into a `Reply` and passes it to the sink through `deliver`, the one
 * place where the sink is called. A filled sink means an answer is still owed; answering, or
 * moving the responder away, empties it.
 */
#include "shell/responder.h"

#include <utility>

#include "base/json_write.h"
#include "base/terminate_handler.h"

namespace zarvi::shell {

Responder::Responder(ReplySink sink) noexcept : sink_(std::move(sink)) {}

// A moved-from move_only_function has an unspecified state, so the source is set to null
// explicitly; otherwise both responders could seem pending.
Responder::Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  // Without this check a self-move would answer its own open command with the unanswered message.
  if (this != &other) {
    if (pending()) deliver({.kind = ReplyKind::Error, .text = std::string(kUnansweredMessage)});
    sink_ = std::exchange(other.sink_, nullptr);
  }
  return *this;
}

Responder::~Responder() {
  if (pending()) deliver({.kind = ReplyKind::Error, .text = std::string(kUnansweredMessage)});
}

void Responder::resolve(const nlohmann::json& value) {
  deliver({.kind = ReplyKind::Json, .text = base::to_json_text(value)});
}

void Responder::resolve_ordered(const nlohmann::ordered_json& record) {
  deliver({.kind = ReplyKind::Json, .text = base::to_json_text(record)});
}

void Responder::resolve_json_text(std::string json_text) {
  deliver({.kind = ReplyKind::Json, .text = std::move(json_text)});
}

void Responder::resolve_raw(Bytes bytes) {
  deliver({.kind = ReplyKind::Raw, .bytes = std::move(bytes)});
}

void Responder::reject(std::string message) {
  deliver({.kind = ReplyKind::Error, .text = std::move(message)});
}

void Responder::respond(Result<nlohmann::json> result) {
  if (result) {
    resolve(*result);
  } else {
    reject(std::move(result).error());
  }
}

void Responder::complete(Result<void> result) {
  if (result) {
    resolve(nullptr);
  } else {
    reject(std::move(result).error());
  }
}

void Responder::deliver(Reply reply) {
  // A moved-from responder has given its answer away as well: both are a second answer.
  if (!sink_) base::fatal("resolver consumed");
  // The sink is taken out before the call, so `pending()` is already false while it runs and the
  // destructor cannot answer a second time, even if the sink throws.
  ReplySink sink = std::exchange(sink_, nullptr);
  sink(std::move(reply));
}

}  // namespace zarvi::shell
