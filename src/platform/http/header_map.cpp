#include "platform/http/header_map.h"

#include <algorithm>

#include "base/ascii.h"

namespace zarvi::platform::http {

namespace {


}  // namespace

void HeaderMap::append(std::string_view name, std::string value) {
  std::string key = base::ascii_lower(name);
  // After the last value of the same name, so that a name's values stay together; a new name
  // goes last.
  auto position = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) position = it + 1;
  }
  entries_.emplace(position, std::move(key), std::move(value));
}

void HeaderMap::remove(std::string_view name) {
  const std::string key = base::ascii_lower(name);
  std::erase_if(entries_, [&](const Entry& entry) { return entry.first == key; });
}

bool HeaderMap::contains(std::string_view name) const { return first(name) != nullptr; }

const std::string* HeaderMap::first(std::string_view name) const {
  const std::string key = base::ascii_lower(name);
  for (const Entry& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

}  // namespace zarvi::platform::http
