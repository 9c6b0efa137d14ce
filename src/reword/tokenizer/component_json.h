// What every reader of a tokenizer.json part shares: one nesting limit, the type field of a part,
// and quoting of file content in messages. A damaged or hostile file gives a short message and
// never a deep recursion: nothing here walks a value it has not checked.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace zarvi::reword {

// How deep a Sequence may hold further Sequences, in every part of the file.
inline constexpr int kMaxComponentNesting = 16;

// At most 64 bytes of `from_file`, cut on a character boundary, as valid UTF-8; "..." marks a cut.
[[nodiscard]] std::string quote_file_text(std::string_view from_file);

// The "type" of a part: `what` names the part in the message when the value is no object with a
// string type or lies deeper than the limit.
[[nodiscard]] Result<std::string_view> component_type(const nlohmann::json& config, std::string_view what, int depth);

// "{what}: unsupported type {type}", the type quoted.
[[nodiscard]] std::string unsupported_type(std::string_view what, std::string_view type);

// The list of parts a Sequence holds under `key`: "{what} Sequence: {key} must be a list" when it
// is missing or no list.
[[nodiscard]] Result<const nlohmann::json*> sequence_parts(const nlohmann::json& config, std::string_view what,
                                                         const char* key);

// A boolean field, or `absent` when it is missing or no boolean.
[[nodiscard]] bool bool_field(const nlohmann::json& object, const char* key, bool absent);

// A string field, or `absent` when it is missing or no string.
[[nodiscard]] std::string string_field(const nlohmann::json& object, const char* key, std::string_view absent);

}  // namespace zarvi::reword
