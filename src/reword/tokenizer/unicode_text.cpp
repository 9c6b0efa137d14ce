/*
 * Normalizes, lower-cases and classifies Unicode text with ICU. ICU's string functions used here
 * work on UTF-16 with int32_t lengths, so UTF-8 input is converted on the way in and back on the
 * way out, within a size limit. Normalizing reports failure through a Result, while lower-casing
 * has no failure path and keeps a character it cannot map.
 */
#include "reword/tokenizer/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <limits>
#include <vector>

#include "base/utf8.h"

namespace zarvi::reword {
namespace {

std::string icu_message(std::string_view what, UErrorCode code) { return std::string(what) + ": " + u_errorName(code); }

// The instances are ICU's own singletons and must not be freed. A value outside the enum gives
// null, which the caller turns into a failure.
const UNormalizer2* instance(NormalForm form, UErrorCode* status) {
  switch (form) {
    case NormalForm::Nfc: return unorm2_getNFCInstance(status);
    case NormalForm::Nfd: return unorm2_getNFDInstance(status);
    case NormalForm::Nfkc: return unorm2_getNFKCInstance(status);
    case NormalForm::Nfkd: return unorm2_getNFKDInstance(status);
  }
  return nullptr;
}

const char* form_name(NormalForm form) {
  switch (form) {
    case NormalForm::Nfc: return "NFC";
    case NormalForm::Nfd: return "NFD";
    case NormalForm::Nfkc: return "NFKC";
    case NormalForm::Nfkd: return "NFKD";
  }
  return "normal form";
}

// A value that is no valid code point, such as a lone surrogate, appends nothing.
void append_utf8(std::string& out, UChar32 cp) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, U8_MAX_LENGTH, cp, error);
  if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace

Result<std::string> normalize_form(std::string_view text, NormalForm form) {
  const char* name = form_name(form);
  if (text.empty()) return std::string();
  // The limit is 67,108,863 bytes, which keeps the later lengths within int32_t: three-byte
  // characters that each grow to 18 units give about 403 million units, or 1.2 billion bytes at
  // three per unit.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 32)) {
    return fail(std::string(name) + ": text too long");
  }
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* normalizer = instance(form, &status);
  if (U_FAILURE(status) || normalizer == nullptr) return fail(icu_message(name, status));

  // UTF-8 never needs more UTF-16 units than it has bytes, so this always fits, with one unit to
  // spare for the terminator. Invalid UTF-8 fails the conversion below.
  std::vector<UChar> utf16(text.size() + 1);
  int32_t utf16_length = 0;
  u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return fail(icu_message(name, status));

  // Only a definite yes returns the input unchanged; a "maybe" or a failed check goes on to the
  // full normalization.
  if (unorm2_quickCheck(normalizer, utf16.data(), utf16_length, &status) == UNORM_YES && U_SUCCESS(status)) {
    return std::string(text);
  }
  status = U_ZERO_ERROR;
  // Ask for the length first: compatibility forms can grow a character eighteenfold.
  const int32_t needed = unorm2_normalize(normalizer, utf16.data(), utf16_length, nullptr, 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return fail(icu_message(name, status));
  // The length query ends with U_BUFFER_OVERFLOW_ERROR by design. It must be cleared, because ICU
  // functions do nothing when entered with a failure status.
  status = U_ZERO_ERROR;
  std::vector<UChar> normalized(static_cast<std::size_t>(needed) + 1);
  const int32_t normalized_length = unorm2_normalize(normalizer, utf16.data(), utf16_length, normalized.data(),
                                                     static_cast<int32_t>(normalized.size()), &status);
  if (U_FAILURE(status)) return fail(icu_message(name, status));

  // Three bytes per unit is the most UTF-8 can take: a character above U+FFFF needs four bytes but
  // has two units. The surplus is cut off at the end.
  std::string out(static_cast<std::size_t>(normalized_length) * 3, '\0');
  int32_t out_length = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, normalized.data(), normalized_length, &status);
  if (U_FAILURE(status)) return fail(icu_message(name, status));
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

Result<std::string> nfc(std::string_view text) { return normalize_form(text, NormalForm::Nfc); }

std::string lowercase_each(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto cp = base::decode_code_point(text, pos);
    pos += cp.length;
    // ASCII needs no ICU call: 'A' (65) plus 32 gives 'a' (97).
    if (cp.value < 0x80) {
      out += static_cast<char>(cp.value >= 'A' && cp.value <= 'Z' ? cp.value + ('a' - 'A') : cp.value);
      continue;
    }
    // One character alone in the root locale: the full mapping (İ gives i and a dot above), with no
    // context to make a sigma final.
    UChar one[2];
    int32_t one_length = 0;
    UBool error = false;
    U16_APPEND(one, one_length, 2, static_cast<UChar32>(cp.value), error);
    UChar lower[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t lower_length = u_strToLower(lower, 8, one, one_length, "", &status);
    // A character that cannot be mapped is kept as it is.
    if (error || U_FAILURE(status)) {
      append_utf8(out, static_cast<UChar32>(cp.value));
      continue;
    }
    // Reads whole code points, so a surrogate pair is joined before it is written as UTF-8.
    for (int32_t i = 0; i < lower_length;) {
      UChar32 c = 0;
      U16_NEXT(lower, i, lower_length, c);
      append_utf8(out, c);
    }
  }
  return out;
}

bool is_numeric(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_punctuation(char32_t c) {
  // ASCII goes by range, not category, so signs that Unicode classes as symbols, such as $, + and
  // ~, count too; beyond ASCII, symbols do not.
  if (c < 0x80) return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

}  // namespace zarvi::reword
