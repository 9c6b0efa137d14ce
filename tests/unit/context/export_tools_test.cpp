// The selection rule of the tools export and its summary line.
#include "context/export_tools.h"

#include <gtest/gtest.h>

namespace zarvi::context {
namespace {

// The folder names match with their closing slash: "/toolsx/a" and plain "/tools" are out. The
// same holds for the excluded image folders, so "/catalog/og/qr-code.png" is left out while
// "/catalog/og" and "/catalog/ogx/a.png" are exported. Matching starts at the first character and
// respects letter case.
TEST(IsToolAssetPath, SelectsToolsAndCatalogButNotItsImages) {
  struct Case {
    std::string_view key;
    bool exported;
  };
  const Case cases[] = {
      {"/tools/qr-code/tool.json", true},
      {"/tools/qr-code/i18n/de.json", true},
      {"/tools/x", true},
      {"/catalog/tools/index.json", true},
      {"/catalog/fonts/.gitkeep", true},
      {"/catalog/og", true},
      {"/catalog/previews", true},
      {"/catalog/ogx/a.png", true},
      {"/catalog/og/qr-code.png", false},
      {"/catalog/previews/qr-code.png", false},
      {"/catalog", false},
      {"/tools", false},
      {"/toolsx/a", false},
      {"/tools-extra/a", false},
      {"/index.html", false},
      {"/_app/tools/a.js", false},
      {"tools/qr-code/tool.json", false},
      {"//tools/qr-code/tool.json", false},
      {"/Tools/qr-code/tool.json", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_tool_asset_path(c.key), c.exported) << c.key;
}

// A megabyte here is 1,048,576 bytes, so 1,572,864 bytes give 1.5. The value is rounded, not cut:
// 99,615 bytes are about 0.095 MB and print as 0.1, while a single byte prints as 0.0. The leading
// carriage return puts the summary over whatever already stands on that terminal line. The word
// "files" stays plural for a count of one.
TEST(WrittenLine, ReportsFilesAndMegabytesToOneDecimal) {
  struct Case {
    WriteTotals totals;
    std::string line;
  };
  const Case cases[] = {
      {{12, 1'572'864}, "\rzarvi: wrote 12 files (1.5 MB) to out\n"},
      {{0, 0}, "\rzarvi: wrote 0 files (0.0 MB) to out\n"},
      {{1, 1}, "\rzarvi: wrote 1 files (0.0 MB) to out\n"},
      {{2, 99'615}, "\rzarvi: wrote 2 files (0.1 MB) to out\n"},
      {{2'396, 256'381'897}, "\rzarvi: wrote 2396 files (244.5 MB) to out\n"},
      {{3, 10'485'760}, "\rzarvi: wrote 3 files (10.0 MB) to out\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(written_line(c.totals, "out"), c.line) << c.totals.bytes;
  EXPECT_EQ(written_line({1, 0}, "/tmp/a b/c"), "\rzarvi: wrote 1 files (0.0 MB) to /tmp/a b/c\n");
}

}  // namespace
}  // namespace zarvi::context
