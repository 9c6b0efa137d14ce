/*
 * Key lookup and error wording behind Args::get. The pointer find returns points into payload_, so
 * it must not outlive the Args object.
 */
#include "base/json_args.h"

namespace zarvi::base {

const nlohmann::json* Args::find(std::string_view key) const {
  if (!payload_.is_object()) return nullptr;
  const auto it = payload_.find(key);
  return it == payload_.end() ? nullptr : &*it;
}

std::string Args::error_text(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

}  // namespace zarvi::base
