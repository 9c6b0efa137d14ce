/*
 * Checks two text functions on paths: one compares paths by their components, through a key that
 * can be compared as a string, and the other cuts a path into a folder and a last name. Both take
 * any spelling, so the tables pair literal strings and create no files. The first normalises what
 * it reads, while the second keeps the folder part as it was spelled.
 */
#include "platform/path_comparison.h"

#include <gtest/gtest.h>

#include "platform/last_component.h"

namespace zarvi::platform {
namespace {

TEST(PathComparison, ComponentsCountNotTheirSpelling) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // ".." stays a component of its own: if "/a" is a link, "/a/../b" can lead somewhere other than
  // "/b", which the text alone cannot tell.
  const Case cases[] = {
      {"/a/b", "/a/b", true},
      {"/a/b", "/a//b", true},
      {"/a/b", "//a/b", true},
      {"/a/b", "/a/b/", true},
      {"/a/b", "/a/./b", true},
      {"/a/b", "/a/b/.", true},
      {"/a/b", "/./a/b", true},
      {"a/b", "a//b/", true},
      {"./a", "./a/.", true},
      {"", "", true},
      {"/", "//", true},
      // "\" is an ordinary character of a name on this platform.
      {"/a/b", "/a\\b", false},
      {"\\a\\b", "/a/b", false},
      {"/a/b", "/A/b", false},
      {"/a/b", "/a/b/..", false},
      {"/a/../b", "/b", false},
      {"/a/b", "a/b", false},
      {"./a", "a", false},
      {"/a/b", "/a/b ", false},
      {"/a b", "/a  b", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_path(c.a, c.b), c.same) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

TEST(PathComparison, KeysAreTheComponentsJoined) {
  EXPECT_EQ(path_comparison_key("//home///u/./x/"), "/home/u/x");
  // A "." is dropped everywhere but at the start of a relative path, so three components remain
  // here: ".", "x" and "y".
  EXPECT_EQ(path_comparison_key("./x//y"), "./x/y");
  EXPECT_EQ(path_comparison_key("."), ".");
  EXPECT_EQ(path_comparison_key("/"), "/");
}

TEST(LastComponent, SpellingsOfOnePathGiveOneFolderAndName) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  // Only the slashes directly before the name are cut, so "/drop//./in.png" gives the folder
  // "/drop//." and not "/drop". Neither part is ever empty: "." stands in for a missing folder or
  // name.
  const Case cases[] = {
      {"/drop/in.png", "/drop", "in.png"},
      {"/drop//./in.png", "/drop//.", "in.png"},
      {"//drop///in.png", "//drop", "in.png"},
      {"/in.png", "/", "in.png"},
      {"in.png", ".", "in.png"},
      {"docs/in.png", "docs", "in.png"},
      // Opening "in.png/" still asks for a folder.
      {"/drop/in.png/", "/drop", "in.png/"},
      {"/", "/", "."},
      {"", ".", "."},
  };
  for (const Case& c : cases) {
    const FolderAndName parts = split_last_component(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

}  // namespace
}  // namespace zarvi::platform
