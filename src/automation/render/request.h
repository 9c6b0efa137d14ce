// What a render client sends: one `Request` per connection, read strictly from the frame body.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::automation::render {

struct RenderRequest {
  std::string token = {};  // empty when absent; null is refused
  std::optional<std::string> op = std::nullopt;
  std::optional<std::string> tool_url = std::nullopt;  // "toolUrl"
  std::optional<std::string> tool_id = std::nullopt;   // "toolId"
  std::optional<std::string> query = std::nullopt;
  std::optional<std::string> format = std::nullopt;
  std::optional<std::map<std::string, std::string>> params = std::nullopt;  // ordered by key bytes
  std::optional<std::string> out_path = std::nullopt;                       // "outPath"

  bool operator==(const RenderRequest&) const = default;
};

// Reads the whole frame body: a JSON object (or an array of the fields by position), then only
// white space. Unknown keys are skipped with their values, known keys may occur once, and every
// parameter value must be a string. The error is the reader's message, which ends with the line
// and column at which reading stopped.
[[nodiscard]] Result<RenderRequest> parse_render_request(std::string_view body);

}  // namespace zarvi::automation::render
