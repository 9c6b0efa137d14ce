// What a page command call carries besides its name: the request headers and the payload (one
// JSON value, or a raw body). Apart from Invocation, so that the readers of calls (and their fuzz
// targets) need nothing of the answer side.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

#include "shell/bytes.h"

namespace zarvi::shell {

// A request header; the name is in lower case.
struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

// The arguments as the page sent them: one JSON value, or raw bytes.
using Payload = std::variant<nlohmann::json, Bytes>;

}  // namespace zarvi::shell
