/*
 * Parses version text into a SemVer and writes one back as text. parse_semver cuts pieces off the
 * right end, build metadata first, then the pre-release, and splits what is left into three
 * numbers. The helpers check each piece, and the first bad one ends the parse with an error
 * quoting the whole text. Text that parses comes back unchanged from to_string.
 */
#include "context/semver.h"

#include <charconv>

namespace zarvi::context {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// True for empty text as well, so both callers rule out an empty field themselves.
bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// A numeric field: digits, no leading zero unless it is "0", within 64 bits.
Result<std::uint64_t> parse_number(std::string_view field, std::string_view text) {
  std::uint64_t value = 0;
  const bool well_formed = !field.empty() && all_digits(field) && (field == "0" || field[0] != '0');
  if (well_formed) {
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // A number above 64 bits makes from_chars report an error, so it ends in the same failure as a
    // malformed field.
    if (error == std::errc{} && end == field.data() + field.size()) return value;
  }
  return fail("invalid version number \"" + std::string(field) + "\" in \"" + std::string(text) + "\"");
}

enum class Suffix { PreRelease, Build };

// Dot-separated non-empty identifiers of [0-9A-Za-z-]; numeric pre-release identifiers take no
// leading zeros (build metadata may).
bool valid_identifiers(std::string_view list, Suffix suffix) {
  if (list.empty()) return false;
  while (true) {
    const std::size_t dot = list.find('.');
    const std::string_view id = list.substr(0, dot);
    if (id.empty()) return false;
    for (char c : id) {
      if (!is_identifier_char(c)) return false;
    }
    if (suffix == Suffix::PreRelease && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    // After a trailing dot, as in "rc.", the list is now empty and the next round refuses the
    // empty identifier.
    list.remove_prefix(dot + 1);
  }
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  // The plus is looked for before the dash because build metadata may contain dashes: in
  // "1.0.0+a-b" the dash belongs to the metadata.
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    version.build = core.substr(plus + 1);
    core = core.substr(0, plus);
    if (!valid_identifiers(version.build, Suffix::Build)) {
      return fail("invalid build metadata in \"" + std::string(text) + "\"");
    }
  }
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = core.substr(dash + 1);
    core = core.substr(0, dash);
    if (!valid_identifiers(version.pre_release, Suffix::PreRelease)) {
      return fail("invalid pre-release in \"" + std::string(text) + "\"");
    }
  }
  const std::size_t first = core.find('.');
  // Without a first dot, second is npos too, so one test covers both missing dots.
  const std::size_t second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos) {
    return fail("expected MAJOR.MINOR.PATCH in \"" + std::string(text) + "\"");
  }
  version.major = ZARVI_TRY(parse_number(core.substr(0, first), text));
  // For "10.20.3" the dots are at 2 and 5, so the length is 5 - 2 - 1 = 2 and the field is "20".
  version.minor = ZARVI_TRY(parse_number(core.substr(first + 1, second - first - 1), text));
  version.patch = ZARVI_TRY(parse_number(core.substr(second + 1), text));
  return version;
}

std::string to_string(const SemVer& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

}  // namespace zarvi::context
