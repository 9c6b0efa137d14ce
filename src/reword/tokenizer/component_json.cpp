/*
 * Holds the small checked reads that the tokenizer parts use on their JSON, together with the
 * wording of their errors. Required things come back as a Result with a message, while optional
 * fields quietly fall back to a default given by the caller.
 */
#include "reword/tokenizer/component_json.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace zarvi::reword {

namespace {
constexpr std::size_t kQuoteLimit = 64;
}  // namespace

std::string quote_file_text(std::string_view from_file) {
  if (from_file.size() <= kQuoteLimit) return base::utf8_lossy(from_file);
  std::size_t end = 0;
  // Adds whole characters while they fit. After 63 ASCII bytes a three-byte character would end at
  // 66, so the cut is made at 63.
  while (end < from_file.size()) {
    const std::size_t length = base::decode_code_point(from_file, end).length;
    if (end + length > kQuoteLimit) break;
    end += length;
  }
  return base::utf8_lossy(from_file.substr(0, end)) + "...";
}

Result<std::string_view> component_type(const nlohmann::json& config, std::string_view what, int depth) {
  // Tested before anything else, so callers that pass depth + 1 for inner parts stop at the limit:
  // depth 16 is still read, 17 is refused.
  if (depth > kMaxComponentNesting) return fail(std::string(what) + ": nested too deeply");
  if (!config.is_object()) return fail(std::string(what) + ": expected an object with a type");
  const auto type = config.find("type");
  if (type == config.end() || !type->is_string()) return fail(std::string(what) + ": expected an object with a type");
  // The view points into config's own string, so config must outlive it.
  return std::string_view(type->get_ref<const std::string&>());
}

std::string unsupported_type(std::string_view what, std::string_view type) {
  return std::string(what) + ": unsupported type " + quote_file_text(type);
}

Result<const nlohmann::json*> sequence_parts(const nlohmann::json& config, std::string_view what,
                                             const char* key) {
  const auto it = config.find(key);
  if (it == config.end() || !it->is_array()) {
    return fail(std::string(what) + " Sequence: " + key + " must be a list");
  }
  // Points into config; nothing is copied, and the elements are not checked here.
  return &*it;
}

bool bool_field(const nlohmann::json& object, const char* key, bool absent) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : absent;
}

std::string string_field(const nlohmann::json& object, const char* key, std::string_view absent) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string(absent);
}

}  // namespace zarvi::reword
