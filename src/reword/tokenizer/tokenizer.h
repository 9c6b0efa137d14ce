// A tokenizer read from a tokenizer.json file: BPE (byte-level or with byte fallback) with added
// tokens and the normalizers, pre-tokenizers and decoders that BPE files of the format use. Whatever the file asks for and this reader does not
// support is refused at load, so a loaded tokenizer never tokenizes differently from the file's
// meaning. Immutable once loaded; safe to use from several threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zarvi::reword {

enum class SpecialTokens { Skip, Keep };

class Tokenizer {
 public:
  [[nodiscard]] static Result<Tokenizer> load(const std::filesystem::path& file);
  [[nodiscard]] static Result<Tokenizer> from_json(std::string_view json_text);

  Tokenizer(Tokenizer&&) noexcept;
  Tokenizer& operator=(Tokenizer&&) noexcept;
  ~Tokenizer();

  // The ids of `text`, added tokens included, without any added special token around it.
  // Bytes that are not valid UTF-8 are read as U+FFFD.
  [[nodiscard]] Result<std::vector<std::uint32_t>> encode(std::string_view text) const;

  // The text of `ids` as lossy UTF-8; ids the file does not know are left out.
  [[nodiscard]] Result<std::string> decode(std::span<const std::uint32_t> ids, SpecialTokens special) const;

  [[nodiscard]] std::optional<std::uint32_t> token_to_id(std::string_view token) const;

 private:
  struct Parts;
  explicit Tokenizer(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace zarvi::reword
