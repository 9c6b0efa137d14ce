/*
 * Turns differently spelled paths into catalog keys and compares the results with tables of
 * expected keys. The tables fix these rules: a key starts with one slash, backslash counts as a
 * separator like slash, and empty or "." segments vanish. Everything else, including "..", letter
 * case and non-ASCII bytes, passes through unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "context/asset_table.h"

namespace zarvi::context {
namespace {

struct KeyCase {
  std::string path;
  std::string key;
};

TEST(AssetKeyFromPath, SpellingsOfOnePathGiveOneKey) {
  // In "tools\\/qr-code/\\tool.json\\" the doubled and trailing separators leave empty segments,
  // which drop out, so three names remain and join to "/tools/qr-code/tool.json".
  const KeyCase cases[] = {
      {"index.html", "/index.html"},
      {"/index.html", "/index.html"},
      {"\\index.html", "/index.html"},
      {"//index.html", "/index.html"},
      {"/index.html/", "/index.html"},
      {"./index.html", "/index.html"},
      {"tools/qr-code/tool.json", "/tools/qr-code/tool.json"},
      {"tools\\qr-code\\tool.json", "/tools/qr-code/tool.json"},
      {"/tools//qr-code///tool.json", "/tools/qr-code/tool.json"},
      {"tools/./qr-code/./tool.json", "/tools/qr-code/tool.json"},
      {"tools\\/qr-code/\\tool.json\\", "/tools/qr-code/tool.json"},
      {"/fonts/Inter[wght].woff2", "/fonts/Inter[wght].woff2"},
      {"/.well-known/security.txt", "/.well-known/security.txt"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(asset_key_from_path(c.path), c.key) << c.path;
}

// A ".." segment is kept as an ordinary name, so "/tools/../index.html" does not become the key of
// the index page. A segment is dropped for dots when it is exactly ".", which is why "..." and
// ".hidden" survive.
TEST(AssetKeyFromPath, DotDotSegmentsStayUnresolved) {
  const KeyCase cases[] = {
      {"/tools/../index.html", "/tools/../index.html"},
      {"../index.html", "/../index.html"},
      {"a\\..\\b", "/a/../b"},
      {"/..", "/.."},
      {"/...", "/..."},
      {".hidden", "/.hidden"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(asset_key_from_path(c.path), c.key) << c.path;
}

TEST(AssetKeyFromPath, NothingLeftIsTheRoot) {
  // These inputs consist of separators and "." segments or of nothing, so no name is left. The
  // result is still "/" and not an empty string.
  for (const std::string path : {"", "/", "\\", "//", "./", "/./.", "\\.\\"}) {
    EXPECT_EQ(asset_key_from_path(path), "/") << path;
  }
}

TEST(AssetKeyFromPath, CaseAndOtherBytesAreKept) {
  EXPECT_EQ(asset_key_from_path("Index.HTML"), "/Index.HTML");
  // C3 A9 is one UTF-8 letter of two bytes. It and the space are copied as they stand, without
  // escaping.
  EXPECT_EQ(asset_key_from_path("caf\xC3\xA9 menu.txt"), "/caf\xC3\xA9 menu.txt");
}

}  // namespace
}  // namespace zarvi::context
