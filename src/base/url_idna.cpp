#include "base/url_idna.h"

#include <idn2.h>

#include <memory>

#include "base/ascii.h"
#include "base/punycode.h"

namespace zarvi::base {

namespace {

constexpr const char* kInvalid = "invalid URL: invalid international domain name";

bool is_forbidden_domain(unsigned char c) {
  switch (c) {
    case ' ': case '#': case '%': case '/': case ':': case '<': case '>': case '?': case '@':
    case '[': case '\\': case ']': case '^': case '|': case 0x7F:
      return true;
    default:
      return c <= 0x1F;
  }
}

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') &&
         (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-';
}

bool has_ace_label(std::string_view domain) {
  for (std::size_t start = 0;;) {
    const auto dot = domain.find('.', start);
    if (starts_with_ace_prefix(domain.substr(start, dot == std::string_view::npos ? dot : dot - start))) return true;
    if (dot == std::string_view::npos) return false;
    start = dot + 1;
  }
}

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};
using Idn2String = std::unique_ptr<char, Idn2Free>;

// The deviation characters, the only ones that transitional processing maps differently:
// U+00DF ß, U+03C2 ς, U+200C ZWNJ, U+200D ZWJ (UTS #46, section 4).
bool has_deviation_character(std::string_view text) {
  return text.find("\xC3\x9F") != std::string_view::npos || text.find("\xCF\x82") != std::string_view::npos ||
         text.find("\xE2\x80\x8C") != std::string_view::npos || text.find("\xE2\x80\x8D") != std::string_view::npos;
}

// libidn2's answer (IDN2_OK or an error code), the ASCII form in `ascii`.
int idn2_ascii_code(const std::string& input, std::string& ascii) {
  char* output = nullptr;
  int rc = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  // libidn2's non-transitional mode also applies IDNA2008's list of disallowed code points
  // (symbols such as U+2603), which UTS #46 allows. Its transitional mode checks UTS #46 validity
  // only, and gives the same answer whenever no deviation character is present.
  if (rc == IDN2_DISALLOWED && !has_deviation_character(input)) {
    rc = idn2_to_ascii_8z(input.c_str(), &output, IDN2_TRANSITIONAL | IDN2_NFC_INPUT);
  }
  Idn2String owned(output);
  if (rc == IDN2_OK) ascii = owned.get();
  return rc;
}

Result<std::string> idn2_ascii(const std::string& input) {
  std::string ascii;
  if (idn2_ascii_code(input, ascii) != IDN2_OK) return fail(kInvalid);
  return ascii;
}

bool is_length_error(int rc) {
  return rc == IDN2_TOO_BIG_LABEL || rc == IDN2_TOO_BIG_DOMAIN || rc == IDN2_PUNYCODE_BIG_OUTPUT;
}

// The index of an ASCII byte nearest the middle of `text`, not the first; 0 when there is none.
std::size_t middle_ascii_boundary(std::string_view text) {
  for (std::size_t step = 0; step <= text.size() / 2; ++step) {
    for (std::size_t at : {text.size() / 2 + step, text.size() / 2 - step}) {
      if (at > 0 && at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) return at;
    }
  }
  return 0;
}

Result<std::string> idn2_mapped_unicode(const std::string& input) {
  bool ascii_only = true;
  for (unsigned char c : input) ascii_only = ascii_only && c < 0x80;
  if (ascii_only) return base::ascii_lower(input);  // no DNS length limit, unlike libidn2
  std::string ascii;
  const int rc = idn2_ascii_code(input, ascii);
  if (is_length_error(rc)) {
    // The URL Standard sets no length limit. A long run is mapped in two halves split before an
    // ASCII character, which no normalisation joins to what precedes it.
    const std::size_t at = middle_ascii_boundary(input);
    if (at == 0) return fail(kInvalid);
    return ZARVI_TRY(idn2_mapped_unicode(input.substr(0, at))) + ZARVI_TRY(idn2_mapped_unicode(input.substr(at)));
  }
  if (rc != IDN2_OK) return fail(kInvalid);
  char* output = nullptr;
  const int back = idn2_to_unicode_8z8z(ascii.c_str(), &output, 0);
  Idn2String owned(output);
  if (back != IDN2_OK) return fail(kInvalid);
  return std::string(owned.get());
}

// Whether `text` holds a character that the run-by-run mapping below sets aside.
bool has_kept_character(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x80 && !is_ascii_alnum(c)) return true;
  }
  return text.find("\xC3\x9F") != std::string_view::npos || text.find("\xCF\x82") != std::string_view::npos;
}

// libidn2 refuses labels with ASCII punctuation (STD3 rules) or hyphens at either end, which the
// URL Standard keeps, and a symbol beside ß or ς. Those characters (which the mapping leaves as
// they are) are set aside, the text between them is mapped and checked by libidn2 one run at a
// time, and the labels are put back together and encoded here.
Result<std::string> to_ascii_around_kept_characters(std::string_view domain) {
  std::string mapped;
  std::string run;
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const auto byte = static_cast<unsigned char>(domain[i]);
    const auto rest = domain.substr(i);
    const std::size_t kept = rest.starts_with("\xC3\x9F") || rest.starts_with("\xCF\x82") ? 2
                             : byte < 0x80 && !is_ascii_alnum(byte)                    ? 1
                                                                                       : 0;
    if (kept == 0) {
      run.push_back(domain[i]);
      continue;
    }
    if (!run.empty()) mapped += ZARVI_TRY(idn2_mapped_unicode(run));
    run.clear();
    mapped += rest.substr(0, kept);
    i += kept - 1;
  }
  if (!run.empty()) mapped += ZARVI_TRY(idn2_mapped_unicode(run));
  std::string ascii;
  for (std::size_t start = 0;;) {
    const auto dot = mapped.find('.', start);
    const auto label = std::string_view(mapped).substr(start, dot == std::string::npos ? dot : dot - start);
    bool plain = true;
    for (unsigned char c : label) plain = plain && c < 0x80;
    if (starts_with_ace_prefix(label)) {
      // An ACE label stays as it is when it decodes to a label that maps to itself.
      const auto decoded = plain ? punycode_decode(label.substr(4)) : fail("");
      bool ascii_only = true;
      if (decoded) for (unsigned char c : *decoded) ascii_only = ascii_only && c < 0x80;
      if (!decoded || ascii_only || decoded->find('.') != std::string::npos) return fail(kInvalid);
      // For a label with nothing set aside, one libidn2 call already shows most mismatches
      // (the full check below takes two calls more).
      const auto quick = has_kept_character(*decoded) ? fail("") : idn2_ascii(*decoded);
      if (quick && *quick != label) return fail(kInvalid);
      const auto again = to_ascii_around_kept_characters(*decoded);
      if (!again || *again != label) return fail(kInvalid);
      ascii += label;
    } else {
      ascii += plain ? std::string(label) : "xn--" + ZARVI_TRY(punycode_encode(label));
    }
    if (dot == std::string::npos) break;
    ascii.push_back('.');
    start = dot + 1;
  }
  return ascii;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
  bool plain_ascii = true;
  for (unsigned char c : domain) plain_ascii = plain_ascii && c < 0x80;
  std::string ascii;
  if (plain_ascii && !has_ace_label(domain)) {
    // ASCII without an ACE label is only lower-cased by the mapping; libidn2 would also apply
    // the DNS length limits the URL Standard does not.
    ascii = base::ascii_lower(domain);
  } else {
    const std::string input(domain);
    if (input.find('\0') != std::string::npos) return fail("invalid URL: forbidden host code point");
    auto whole = idn2_ascii(input);
    ascii = whole ? std::move(*whole) : ZARVI_TRY(to_ascii_around_kept_characters(domain));
  }
  if (ascii.empty()) return fail("invalid URL: empty host");
  for (unsigned char c : ascii) {
    if (is_forbidden_domain(c)) return fail("invalid URL: forbidden host code point");
  }
  return ascii;
}

}  // namespace zarvi::base
