#include "platform/http/header_map.h"

#include <algorithm>

namespace zarvi::platform::http {

namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

void HeaderMap::append(std::string_view name, std::string value) {
  std::string key = lower_ascii(name);
  // After the last value of the same name, so that a name's values stay together; a new name
  // goes last.
  auto position = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) position = it + 1;
  }
  entries_.emplace(position, std::move(key), std::move(value));
}

void HeaderMap::remove(std::string_view name) {
  const std::string key = lower_ascii(name);
  std::erase_if(entries_, [&](const Entry& entry) { return entry.first == key; });
}

bool HeaderMap::contains(std::string_view name) const { return first(name) != nullptr; }

const std::string* HeaderMap::first(std::string_view name) const {
  const std::string key = lower_ascii(name);
  for (const Entry& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

}  // namespace zarvi::platform::http
