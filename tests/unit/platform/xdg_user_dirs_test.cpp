/*
 * Passes configuration text, a directory name and a home straight to find_xdg_user_dir and
 * compares the optional path it returns. One test varies the text under a fixed home; the other
 * takes the home away.
 */
#include "platform/xdg_user_dirs.h"

#include <gtest/gtest.h>

namespace zarvi::platform {
namespace {

TEST(XdgUserDirs, ReadsTheDownloadAssignment) {
  struct Case {
    const char* content;
    std::optional<std::filesystem::path> expected;
  };
  const std::optional<std::filesystem::path> home = "/home/ada";
  // Expected paths carry no trailing slash, so "/srv/inbox/" must come back as "/srv/inbox". A
  // refused value does not clear an accepted one: after "$HOME/one", the line with "relative"
  // leaves /home/ada/one.
  const Case cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ada/Downloads"},
      {"XDG_DOWNLOAD_DIR=\"/srv/inbox/\"", "/srv/inbox"},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"", "/home/ada"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"", "/home/ada"},
      {"  XDG_DOWNLOAD_DIR = \"$HOME/Téléchargements\"", "/home/ada/Téléchargements"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\" \\$c\\\\d\"", "/home/ada/a \"b\" $c\\d"},
      // The shell sources the file: the last assignment wins.
      {"XDG_DOWNLOAD_DIR=\"$HOME/one\"\nXDG_DOWNLOAD_DIR=\"$HOME/two\"\n", "/home/ada/two"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/one\"\nXDG_DOWNLOAD_DIR=\"relative\"\n", "/home/ada/one"},
      // Not assignments of DOWNLOAD, or values the format does not allow.
      {"# XDG_DOWNLOAD_DIR=\"$HOME/x\"", std::nullopt},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"", std::nullopt},
      {"XDG_DOWNLOADS_DIR=\"$HOME/x\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=$HOME/x", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"Downloads\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOMEWORK/x\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/never closed", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Prints the text of the failing case, as the cases have no names.
    SCOPED_TRACE(c.content);
    EXPECT_EQ(find_xdg_user_dir(c.content, "DOWNLOAD", home), c.expected);
  }
}

TEST(XdgUserDirs, HomeRelativeValuesNeedAHome) {
  EXPECT_EQ(find_xdg_user_dir("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", "DOWNLOAD", std::nullopt),
            std::nullopt);
  // An absolute value has nothing to expand, so it is found without a home.
  EXPECT_EQ(find_xdg_user_dir("XDG_DOWNLOAD_DIR=\"/dl\"", "DOWNLOAD", std::nullopt),
            std::filesystem::path("/dl"));
}

}  // namespace
}  // namespace zarvi::platform
