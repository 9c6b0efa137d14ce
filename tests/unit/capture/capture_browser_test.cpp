// The pure parts of the browser steps: the user-style script and the reading of the page's
// measurement.
#include "capture/capture_browser.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace zarvi::capture {
namespace {

using devtools::Json;

// Together with the suffix this pins the script's exact wording. Assigning to textContent keeps
// the style as plain text, so markup inside it is not parsed as HTML.
constexpr std::string_view kPrefix =
    "(function(){var s=document.createElement('style');s.setAttribute('data-zarvi-userstyle','');s.textContent=";
// A document without a head gets the style on its root element instead.
constexpr std::string_view kSuffix = ";(document.head||document.documentElement).appendChild(s);})();";

TEST(UserStyleScript, NothingIsAddedForBlankStyle) {
  // Blank is judged by Unicode white space: the ideographic and no-break spaces, U+2028 and U+0085
  // count just like a tab.
  for (const char* css : {"", " ", "\t\r\n ", "\u3000\u00a0\u2028 \u0085", "\v\f"}) {
    EXPECT_EQ(user_style_script(css), std::nullopt) << css;
  }
}

TEST(UserStyleScript, TheStyleTravelsAsOneJsonStringLiteral) {
  struct Case {
    std::string css;
    std::string literal;
  };
  const Case cases[] = {
      {"body{color:red}", R"("body{color:red}")"},
      // Unicode white space goes from both ends only.
      {"\u3000 a { } \n\u00a0", R"("a { }")"},
      {"a\u3000b", "\"a\u3000b\""},
      // Quotes, backslashes, control characters and a closing style tag cannot leave the literal.
      {"p::after{content:\"\\\"}</style><script>x()</script>", R"("p::after{content:\"\\\"}</style><script>x()</script>")"},
      {"a\nb\tc\x01\x1f\x7f", "\"a\\nb\\tc\\u0001\\u001f\x7f\""},
      {"é{}", "\"é{}\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_style_script(c.css), std::string(kPrefix) + c.literal + std::string(kSuffix)) << c.css;
  }
}

TEST(PageMetricsFromResult, EachKeyIsReadOnItsOwn) {
  struct Case {
    Json result;
    PageMetrics expected;
  };
  // The value is JSON text inside a JSON string, so it has to be parsed once more. A key that is
  // missing or not a number gives 0 without spoiling its neighbours: 1280.5, "5000" and null give
  // 1280.5, 0 and 0. A negative number such as -3 is kept here.
  const Case cases[] = {
      {{{"type", "string"}, {"value", R"({"pw":1280,"ph":5000,"vh":633})"}}, {1280, 5000, 633}},
      {{{"type", "string"}, {"value", R"({"pw":1280.5,"ph":"5000","vh":null})"}}, {1280.5, 0, 0}},
      {{{"type", "string"}, {"value", R"({"ph":12})"}}, {0, 12, 0}},
      {{{"type", "string"}, {"value", "[1,2,3]"}}, {}},
      {{{"type", "string"}, {"value", "{not json"}}, {}},
      {{{"type", "number"}, {"value", 5}}, {}},
      {{{"type", "undefined"}}, {}},
      {{{"type", "string"}, {"value", R"({"pw":-3,"ph":true,"vh":7})"}}, {-3, 0, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_metrics_from_result(c.result), c.expected) << c.result.dump();
  }
}

}  // namespace
}  // namespace zarvi::capture
