// One page command call as the shell hands it to a command handler: the command name, who called,
// the payload (a JSON value, or a raw body), the request headers, and the responder through which
// its single answer goes. Move it into a task to answer later.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json_args.h"
#include "shell/bytes.h"
#include "shell/call_payload.h"
#include "shell/caller.h"
#include "shell/responder.h"

namespace zarvi::shell {

class Invocation {
 public:
  Invocation(std::string command, Caller caller, Payload payload, Headers headers,
             Responder responder) noexcept;

  [[nodiscard]] const std::string& command() const noexcept { return command_; }
  [[nodiscard]] const Caller& caller() const noexcept { return caller_; }
  [[nodiscard]] const Payload& payload() const noexcept { return payload_; }
  [[nodiscard]] bool has_raw_body() const noexcept { return std::holds_alternative<Bytes>(payload_); }
  // The raw body; empty for a JSON payload.
  [[nodiscard]] const Bytes& raw_body() const noexcept;
  [[nodiscard]] const Headers& headers() const noexcept { return headers_; }
  // The value of the first header called `name` (compared without regard to ASCII case).
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const noexcept;

  // The named arguments for the argument reader (a raw body makes every read fail).
  [[nodiscard]] base::Args args() const;
  // The same, moving the JSON payload out instead of copying it.
  [[nodiscard]] base::Args take_args();

  [[nodiscard]] Responder& responder() noexcept { return responder_; }

 private:
  std::string command_;
  Caller caller_;
  Payload payload_;
  Headers headers_;
  Responder responder_;
};

}  // namespace zarvi::shell
