/*
 * Turns the process's environ into a list of owned strings, and applies changes to such a list by
 * filtering and appending.
 */
#include "platform/child_environment.h"

#include <string_view>

extern char** environ;

namespace zarvi::platform {

std::vector<std::string> environment_with(std::span<const std::string> entries, std::span<const EnvChange> changes) {
  std::vector<std::string> result;
  result.reserve(entries.size() + changes.size());
  for (const std::string& entry : entries) {
    // An entry without '=' counts whole as its name; a change to PATH drops "PATH=/bin" but keeps
    // "PATHS=x".
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    bool changed = false;
    for (const EnvChange& change : changes) changed = changed || name == change.name;
    if (!changed) result.push_back(entry);
  }
  for (const EnvChange& change : changes) {
    if (change.value) result.push_back(change.name + "=" + *change.value);
  }
  return result;
}

std::vector<std::string> current_environment() {
  std::vector<std::string> entries;
  // environ itself can be null, as after clearenv().
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

}  // namespace zarvi::platform
