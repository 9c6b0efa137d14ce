// The Unicode operations of tokenizer.json parts, through ICU: normal forms, lower-casing one
// character at a time (as the format does: no context, so a final capital sigma becomes σ), and the
// character classes of the digit and punctuation pre-tokenizers.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::reword {

enum class NormalForm { Nfc, Nfd, Nfkc, Nfkd };

// `text` (valid UTF-8) in the normal form.
[[nodiscard]] Result<std::string> normalize_form(std::string_view text, NormalForm form);

// Unicode Normalization Form C of valid UTF-8.
[[nodiscard]] Result<std::string> nfc(std::string_view text);

// Each character of `text` (valid UTF-8) replaced by its full lower-case mapping on its own.
[[nodiscard]] std::string lowercase_each(std::string_view text);

// General category Nd, Nl or No.
[[nodiscard]] bool is_numeric(char32_t c);

// ASCII punctuation or a character of a punctuation category (Pc, Pd, Ps, Pe, Pi, Pf, Po).
[[nodiscard]] bool is_punctuation(char32_t c);

}  // namespace zarvi::reword
