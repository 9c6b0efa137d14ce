// Compact JSON text of an answer. nlohmann::json already writes whole numbers held as floating
// point with ".0" (720.0) and non-finite floats as null; what it does not do by default is cope
// with a string that is not valid UTF-8: dump() throws. Here such bytes become U+FFFD instead,
// so writing an answer never fails.
//
// Records answered to the page keep their field order: build them as nlohmann::ordered_json.
// Maps written from key-ordered containers come out sorted by key bytes with nlohmann::json.
// Float fields must be stored as double: an integer stored in one is written without ".0".
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zarvi::base {

[[nodiscard]] std::string to_json_text(const nlohmann::json& value);
[[nodiscard]] std::string to_json_text(const nlohmann::ordered_json& value);

}  // namespace zarvi::base
