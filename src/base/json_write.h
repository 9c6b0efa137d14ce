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
#include <string_view>

namespace zarvi::base {

[[nodiscard]] std::string to_json_text(const nlohmann::json& value);
[[nodiscard]] std::string to_json_text(const nlohmann::ordered_json& value);

// A compact JSON array with one number 0–255 per byte, written straight to text (a JSON value per
// byte would take many times the size of the bytes). The first appends to `out`.
void append_json_byte_array(std::string& out, std::string_view bytes);
[[nodiscard]] std::string json_byte_array(std::string_view bytes);

}  // namespace zarvi::base
