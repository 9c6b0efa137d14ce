#include "base/json_write.h"

namespace zarvi::base {

namespace {

template <class Json>
std::string compact(const Json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

}  // namespace

std::string to_json_text(const nlohmann::json& value) { return compact(value); }
std::string to_json_text(const nlohmann::ordered_json& value) { return compact(value); }

}  // namespace zarvi::base
