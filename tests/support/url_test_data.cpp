/*
 * Loads the URL cases from the source tree as a JSON array. The text is rewritten before it is
 * parsed, because one lone surrogate escape would make the parser refuse the whole file. A file
 * that is missing or malformed comes back as an error that names it.
 */
#include "support/url_test_data.h"

#include <fstream>
#include <sstream>

namespace zarvi::testing {

std::filesystem::path url_test_data_path() {
  return std::filesystem::path(ZARVI_SOURCE_DIR) / "tests/fixtures/url/urltestdata.json";
}

Result<nlohmann::json> read_url_test_data(const std::filesystem::path& file) {
  std::ifstream stream(file);
  if (!stream) return fail("no URL test data at " + file.string());
  std::stringstream text;
  text << stream.rdbuf();
  // With exceptions off, a syntax error gives a discarded value, which the next check turns into
  // an error.
  auto cases = nlohmann::json::parse(replace_lone_surrogates(text.str()), nullptr, /*allow_exceptions=*/false);
  if (cases.is_discarded() || !cases.is_array()) return fail("unreadable URL test data at " + file.string());
  return cases;
}

std::string replace_lone_surrogates(const std::string& json) {
  const auto unit_at = [&](std::size_t i) -> long {
    if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') return -1;
    return std::stol(json.substr(i + 2, 4), nullptr, 16);
  };
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (!in_string) {
      in_string = c == '"';
      out.push_back(c);
      continue;
    }
    if (c == '"') {
      in_string = false;
      out.push_back(c);
    } else if (c == '\\' && json[i + 1] == 'u') {
      const long unit = unit_at(i);
      const bool high = unit >= 0xD800 && unit <= 0xDBFF;
      const long next = high ? unit_at(i + 6) : -1;
      if (high && next >= 0xDC00 && next <= 0xDFFF) {
        out += json.substr(i, 12);
        // Together with the loop's own step this passes the twelve characters of both escapes.
        i += 11;
      } else if (unit >= 0xD800 && unit <= 0xDFFF) {
        out += "\\uFFFD";
        i += 5;
      } else {
        out += json.substr(i, 6);
        i += 5;
      }
    } else if (c == '\\') {
      // Taking both characters at once keeps an escaped quote from ending the string, and the
      // second of two backslashes from starting an escape.
      out += json.substr(i, 2);
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace zarvi::testing
