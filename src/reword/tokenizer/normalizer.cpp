#include "reword/tokenizer/normalizer.h"

#include <nlohmann/json.hpp>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <limits>
#include <vector>

namespace zarvi::reword {
namespace {

Result<bool> wants_nfc(const nlohmann::json& config, int depth) {
  if (config.is_null()) return false;
  if (depth > 16) return fail("normalizer: nested too deeply");
  if (!config.is_object() || !config.contains("type") || !config["type"].is_string()) {
    return fail("normalizer: expected an object with a type");
  }
  const auto& type = config["type"].get_ref<const std::string&>();
  if (type == "NFC") return true;
  if (type == "Sequence") {
    const auto it = config.find("normalizers");
    if (it == config.end() || !it->is_array()) return fail("normalizer Sequence: normalizers must be a list");
    bool any = false;
    for (const auto& inner : *it) any = ZARVI_TRY(wants_nfc(inner, depth + 1)) || any;
    return any;
  }
  return fail("normalizer: unsupported type " + type);
}

std::string icu_message(UErrorCode code) { return std::string("NFC: ") + u_errorName(code); }

}  // namespace

Result<Normalizer> Normalizer::from_json(const nlohmann::json& config) {
  return Normalizer(ZARVI_TRY(wants_nfc(config, 0)));
}

Result<std::string> Normalizer::apply(std::string_view text) const {
  if (!nfc_) return std::string(text);
  return nfc(text);
}

Result<std::string> nfc(std::string_view text) {
  if (text.empty()) return std::string();
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4)) return fail("NFC: text too long");
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* normalizer = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return fail(icu_message(status));

  const auto length = static_cast<int32_t>(text.size());
  std::vector<UChar> utf16(text.size() + 1);
  int32_t utf16_length = 0;
  u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_length, text.data(), length, &status);
  if (U_FAILURE(status)) return fail(icu_message(status));

  if (unorm2_quickCheck(normalizer, utf16.data(), utf16_length, &status) == UNORM_YES && U_SUCCESS(status)) {
    return std::string(text);
  }
  status = U_ZERO_ERROR;
  // NFC grows a text at most threefold (Unicode's normalization stability rules).
  std::vector<UChar> composed(static_cast<std::size_t>(utf16_length) * 3 + 1);
  const int32_t composed_length = unorm2_normalize(normalizer, utf16.data(), utf16_length, composed.data(),
                                                   static_cast<int32_t>(composed.size()), &status);
  if (U_FAILURE(status)) return fail(icu_message(status));

  std::string out(static_cast<std::size_t>(composed_length) * 3, '\0');
  int32_t out_length = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, composed.data(), composed_length, &status);
  if (U_FAILURE(status)) return fail(icu_message(status));
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

}  // namespace zarvi::reword
