// The normalizer of a tokenizer.json. Supported: none, NFC (through ICU) and a Sequence of these;
// anything else is refused at load.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace zarvi::reword {

class Normalizer {
 public:
  // `config` is the file's "normalizer" value (null for none).
  [[nodiscard]] static Result<Normalizer> from_json(const nlohmann::json& config);

  [[nodiscard]] Result<std::string> apply(std::string_view text) const;

 private:
  explicit Normalizer(bool nfc) : nfc_(nfc) {}
  bool nfc_;
};

// Unicode Normalization Form C of valid UTF-8.
[[nodiscard]] Result<std::string> nfc(std::string_view text);

}  // namespace zarvi::reword
