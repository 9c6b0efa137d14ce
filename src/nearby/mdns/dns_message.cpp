#include "nearby/mdns/dns_message.h"

#include <set>

#include "base/ascii.h"

namespace zarvi::nearby::mdns {

std::vector<TxtEntry> txt_entries(const TxtData& data) {
  std::vector<TxtEntry> entries;
  // A record may hold thousands of keys: each is looked up once, not compared with every other.
  std::set<std::string> seen;
  for (const std::string& text : data.strings) {
    std::size_t equals = text.find('=');
    std::string key = text.substr(0, equals);
    if (key.empty()) continue;
    if (!seen.insert(base::ascii_lower(key)).second) continue;
    entries.push_back({.key = std::move(key),
                       .value = equals == std::string::npos ? std::string() : text.substr(equals + 1)});
  }
  return entries;
}

TxtData txt_data(const std::vector<TxtEntry>& entries) {
  TxtData data;
  for (const TxtEntry& entry : entries) data.strings.push_back(entry.key + "=" + entry.value);
  if (data.strings.empty()) data.strings.emplace_back();
  return data;
}

}  // namespace zarvi::nearby::mdns
