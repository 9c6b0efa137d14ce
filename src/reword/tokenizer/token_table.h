// Token text ↔ id, with lookups by string_view.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zarvi::reword {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

class TokenTable {
 public:
  // Ids may repeat; the text added last wins the id → text side.
  void add(std::string text, std::uint32_t id);

  [[nodiscard]] std::optional<std::uint32_t> id(std::string_view text) const;
  [[nodiscard]] const std::string* text(std::uint32_t id) const;

 private:
  std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> ids_;
  std::unordered_map<std::uint32_t, std::string> texts_;
};

}  // namespace zarvi::reword
