/*
 * Holds one command call and gives typed access to its payload and headers, with defined results
 * when the payload is of the other kind.
 */
#include "shell/invocation.h"

#include <algorithm>
#include <utility>

namespace zarvi::shell {

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  // The size test must come first, since std::equal reads as many characters from `b` as `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

Invocation::Invocation(std::string command, Caller caller, Payload payload, Headers headers,
                       Responder responder) noexcept
    : command_(std::move(command)),
      caller_(std::move(caller)),
      payload_(std::move(payload)),
      headers_(std::move(headers)),
      responder_(std::move(responder)) {}

const Bytes& Invocation::raw_body() const noexcept {
  // A static empty body lets the method return a reference even for a JSON payload.
  static const Bytes kNoBody;
  const Bytes* body = std::get_if<Bytes>(&payload_);
  return body != nullptr ? *body : kNoBody;
}

std::optional<std::string_view> Invocation::header(std::string_view name) const noexcept {
  for (const Header& h : headers_) {
    // The view points into this call's headers, so it must not outlive them.
    if (equals_ignoring_ascii_case(h.name, name)) return h.value;
  }
  return std::nullopt;
}

base::Args Invocation::args() const {
  if (const auto* json = std::get_if<nlohmann::json>(&payload_)) return base::Args(command_, *json);
  return base::Args::bytes_payload(command_);
}

// Use it once: the payload stays a JSON alternative, so has_raw_body() is still false, but its
// value may have been moved away.
base::Args Invocation::take_args() {
  if (auto* json = std::get_if<nlohmann::json>(&payload_)) return base::Args(command_, std::move(*json));
  return base::Args::bytes_payload(command_);
}

}  // namespace zarvi::shell
