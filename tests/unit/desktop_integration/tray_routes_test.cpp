/*
 * Turns clipboard text into page routes for the two clipboard items of the tray menu. Both trim
 * the text first and percent-encode what they put into the route. They differ on unusable text:
 * the QR code gives no route at all, while the colour lab opens without a colour.
 */
#include "desktop_integration/tray_routes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zarvi::desktop_integration {
namespace {

struct QrCase {
  const char* name;
  std::string clipboard;
  std::optional<std::string> route;
};

// The steps are trim, cut to 2,000 characters, then encode. Trimming also removes Unicode spaces
// such as U+00A0 and U+3000, so text made of them alone counts as empty. Inner spaces stay and
// become "%20", not "+".
TEST(TrayRoutes, QrCodeRouteTrimsCutsAndEncodes) {
  const std::string long_text(2500, 'a');
  const QrCase cases[] = {
      {"empty", "", std::nullopt},
      {"white space only", " \t\r\n\u00a0\u3000", std::nullopt},
      {"inner space stays, outer spaces go", "  hello world \n", "#/tool/qr-code?url=hello%20world"},
      {"unreserved characters are copied", "AZaz09-._~", "#/tool/qr-code?url=AZaz09-._~"},
      {"reserved characters are escaped", "https://x.io/?a=1&b", "#/tool/qr-code?url=https%3A%2F%2Fx.io%2F%3Fa%3D1%26b"},
      {"one group per UTF-8 byte", "\u00e9\u20ac", "#/tool/qr-code?url=%C3%A9%E2%82%AC"},
      {"cut to 2,000 characters", long_text, "#/tool/qr-code?url=" + std::string(2000, 'a')},
  };
  for (const QrCase& c : cases) EXPECT_EQ(qr_code_route(c.clipboard), c.route) << c.name;
}

// Each letter takes two bytes, so 2,001 of them are 4,002 bytes. The cut keeps 2,000 letters, each
// written as "%C3%A9". A cut by bytes would keep 1,000.
TEST(TrayRoutes, QrCodeCutCountsCharactersNotBytes) {
  std::string text;
  for (int i = 0; i < 2001; ++i) text += "\u00e9";
  std::string expected = "#/tool/qr-code?url=";
  for (int i = 0; i < 2000; ++i) expected += "%C3%A9";
  EXPECT_EQ(qr_code_route(text), expected);
}

// The hash itself is encoded as "%23", since a bare one inside the route would not read as part of
// the value. The digits keep their letter case. Any other text, such as five digits or a missing
// hash, is dropped and the plain "#/lab" route is used.
TEST(TrayRoutes, ColourLabRouteTakesOnlyHashAndThreeFourSixOrEightHexDigits) {
  const struct {
    std::string clipboard;
    std::string route;
  } cases[] = {
      {"#abc", "#/lab?c=%23abc"},
      {"#ABCD", "#/lab?c=%23ABCD"},
      {"  #12aB9f\n", "#/lab?c=%2312aB9f"},
      {"#0011ccFF", "#/lab?c=%230011ccFF"},
      {"", "#/lab"},
      {"#ab", "#/lab"},
      {"#abcde", "#/lab"},
      {"#abcdef0", "#/lab"},
      {"#abcdeg", "#/lab"},
      {"abcdef", "#/lab"},
      {"#abc def", "#/lab"},
      {"##abc", "#/lab"},
  };
  for (const auto& c : cases) EXPECT_EQ(colour_lab_route(c.clipboard), c.route) << c.clipboard;
}

}  // namespace
}  // namespace zarvi::desktop_integration
