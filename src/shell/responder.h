// The one-shot answer channel of a page command. Exactly one answer goes through it: a JSON
// value, raw bytes, or an error message. It is move-only, so it travels with the command into a
// task; answering twice is a programming error ("resolver consumed"), and a responder dropped
// without an answer answers kUnansweredMessage itself.
#pragma once

#include <nlohmann/json.hpp>

#include <concepts>
#include <string>

#include "base/result.h"
#include "shell/bytes.h"
#include "shell/reply.h"

namespace zarvi::shell {

class Responder {
 public:
  explicit Responder(ReplySink sink) noexcept;
  Responder(Responder&& other) noexcept;
  // The responder that is replaced answers like a dropped one.
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(const nlohmann::json& value);
  // For records that keep their field order. (A template, so that resolve(1) stays unambiguous.)
  template <class Record>
    requires std::same_as<Record, nlohmann::ordered_json>
  void resolve(const Record& record) {
    resolve_ordered(record);
  }
  // `json_text` must already be one JSON value.
  void resolve_json_text(std::string json_text);
  void resolve_raw(Bytes bytes);
  void reject(std::string message);
  // The usual command result: the value as JSON, or the message.
  void respond(Result<nlohmann::json> result);
  // The result of a command that answers nothing: null, or the message.
  void complete(Result<void> result);

  // Whether an answer can still be given (not answered, not moved from).
  [[nodiscard]] bool pending() const noexcept { return static_cast<bool>(sink_); }

 private:
  void resolve_ordered(const nlohmann::ordered_json& record);
  void deliver(Reply reply);

  ReplySink sink_;
};

}  // namespace zarvi::shell
