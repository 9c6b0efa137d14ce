/*
 * Keeps header fields in one flat vector where the values of a name sit side by side, so iterating
 * needs no second index. Both ways of adding fields keep that grouping, and names are folded to
 * lower case on the way in and in lookups, so plain string comparison is enough.
 */
#include "platform/http/header_map.h"

#include <algorithm>
#include <unordered_map>

#include "base/ascii.h"

namespace zarvi::platform::http {

HeaderMap HeaderMap::from_fields(std::vector<Entry> fields) {
  // Each name's field indexes, names in order of first appearance.
  std::unordered_map<std::string, std::size_t> group_of;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i].first = base::ascii_lower(fields[i].first);
    const auto [found, added] = group_of.try_emplace(fields[i].first, groups.size());
    if (added) groups.emplace_back();
    groups[found->second].push_back(i);
  }
  HeaderMap map;
  map.entries_.reserve(fields.size());
  for (const std::vector<std::size_t>& group : groups) {
    // With fields A:1, B:2, a:3 the groups are {0, 2} and {1}, so the map reads a:1, a:3, b:2.
    for (const std::size_t i : group) map.entries_.push_back(std::move(fields[i]));
  }
  return map;
}

void HeaderMap::append(std::string_view name, std::string value) {
  std::string key = base::ascii_lower(name);
  // After the last value of the same name, so that a name's values stay together; a new name
  // goes last.
  auto position = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    // No break here: the last match has to win.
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
