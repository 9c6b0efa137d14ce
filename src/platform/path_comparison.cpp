#include "platform/path_comparison.h"

namespace zarvi::platform {

std::string path_comparison_key(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  const bool absolute = path.starts_with('/');
  if (absolute) key.push_back('/');

  bool first = true;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty()) continue;
    // Only a relative path's leading "." is a component of its own.
    const bool leading_dot = part == "." && first && !absolute;
    first = false;
    if (part == "." && !leading_dot) continue;
    // Components never hold "/", so joining them with it cannot make two lists look alike.
    if (!key.empty() && key.back() != '/') key.push_back('/');
    key.append(part);
  }
  return key;
}

bool same_path(std::string_view a, std::string_view b) {
  return path_comparison_key(a) == path_comparison_key(b);
}

}  // namespace zarvi::platform
