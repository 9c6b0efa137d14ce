// The named arguments of one page command, read into C++ types. Every failure comes back as the
// text the page receives: "invalid args `{key}` for command `{name}`: " and the reason.
//
//   const base::Args args(invocation.command(), std::move(payload));
//   auto url = ZARVI_TRY(args.get<std::string>("url"));
//   auto timeout = ZARVI_TRY(args.get<std::optional<std::uint64_t>>("timeoutMs"));
//
// An argument read as std::optional<T> is nullopt when its key is absent or its value is null.
// Any other argument must be present ("command {name} missing required key {key}"), and a null
// value is judged by its type like any other value ("invalid type: null, expected a string").
// Values are read by json_read.h.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_read.h"
#include "base/result.h"

namespace zarvi::base {

class Args {
 public:
  // Arguments given as a JSON object (anything else has no keys).
  Args(std::string command, nlohmann::json payload)
      : command_(std::move(command)), payload_(std::move(payload)), kind_(Kind::Json) {}

  // A call that carried a raw body: every argument read from it fails.
  [[nodiscard]] static Args bytes_payload(std::string command) { return Args(std::move(command)); }

  [[nodiscard]] const std::string& command() const { return command_; }

  template <class T>
  [[nodiscard]] Result<T> get(std::string_view key) const {
    if (kind_ == Kind::Bytes) {
      return fail(error_text(key, "command " + command_ + " expected a value for key " +
                                      std::string(key) + " but the IPC call used a bytes payload"));
    }
    const nlohmann::json* value = find(key);
    if (value == nullptr) {
      if constexpr (json_read_detail::IsOptional<T>::value) {
        return T();
      } else {
        return fail(error_text(key, "command " + command_ + " missing required key " + std::string(key)));
      }
    }
    auto read = read_json<T>(*value);
    if (!read) return fail(error_text(key, read.error()));
    return read;
  }

 private:
  enum class Kind { Json, Bytes };

  explicit Args(std::string command) : command_(std::move(command)), kind_(Kind::Bytes) {}

  [[nodiscard]] const nlohmann::json* find(std::string_view key) const;
  [[nodiscard]] std::string error_text(std::string_view key, std::string_view reason) const;

  std::string command_;
  nlohmann::json payload_;
  Kind kind_;
};

}  // namespace zarvi::base
