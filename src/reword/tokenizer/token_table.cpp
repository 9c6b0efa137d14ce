/*
 * Keeps two maps in step, so that a token is found by its text or by its id.
 */
#include "reword/tokenizer/token_table.h"

namespace zarvi::reword {

void TokenTable::add(std::string text, std::uint32_t id) {
  // Copies the text first, because the next line moves it away.
  texts_[id] = text;
  ids_[std::move(text)] = id;
}

std::optional<std::uint32_t> TokenTable::id(std::string_view text) const {
  const auto it = ids_.find(text);
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

const std::string* TokenTable::text(std::uint32_t id) const {
  const auto it = texts_.find(id);
  return it == texts_.end() ? nullptr : &it->second;
}

}  // namespace zarvi::reword
