// The multi-valued header map of an HTTP request or response. Names are stored in lower case;
// a name given more than once keeps every value in the order given. Iteration yields the names in
// the order of their first appearance, all values of one name together, as HTTP clients hand
// their maps out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvi::platform::http {

class HeaderMap {
 public:
  using Entry = std::pair<std::string, std::string>;  // lower-case name, value bytes

  // The map that appending each (name, value) pair in turn would make, built in one pass.
  [[nodiscard]] static HeaderMap from_fields(std::vector<Entry> fields);

  // Adds `value` after every earlier value of `name` (folded to lower case here).
  void append(std::string_view name, std::string value);
  // Removes every value of `name` (compared in lower case).
  void remove(std::string_view name);
  [[nodiscard]] bool contains(std::string_view name) const;
  // The first value of `name`, or null.
  [[nodiscard]] const std::string* first(std::string_view name) const;

  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  // Every (name, value) pair, names in order of first appearance, values of a name together.
  [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }

  friend bool operator==(const HeaderMap&, const HeaderMap&) = default;

 private:
  std::vector<Entry> entries_;  // kept grouped by name
};

}  // namespace zarvi::platform::http
