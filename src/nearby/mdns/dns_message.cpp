#include "nearby/mdns/dns_message.h"

#include "base/ascii.h"

namespace zarvi::nearby::mdns {

std::vector<TxtEntry> txt_entries(const TxtData& data) {
  std::vector<TxtEntry> entries;
  for (const std::string& text : data.strings) {
    std::size_t equals = text.find('=');
    std::string key = text.substr(0, equals);
    if (key.empty()) continue;
    bool repeated = false;
    for (const TxtEntry& entry : entries) {
      if (base::ascii_iequals(entry.key, key)) repeated = true;
    }
    if (repeated) continue;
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
