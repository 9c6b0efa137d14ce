/*
 * Searches for a browser among real files in a scratch folder, so that existence, the execute
 * permission and the search order are tested against the file system. The fixed places, program
 * names and PATH text are passed to find_browser as arguments, which leaves the process
 * environment alone. A hit gives the path, a miss an error text.
 */
#include "capture/devtools/browser_discovery.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/scratch_folder.h"

namespace zarvi::capture::devtools {
namespace {

// Sets the mode with chmod after writing, because chmod is not filtered by the umask and 0755 or
// 0644 arrives as given.
std::filesystem::path program(const testing::ScratchFolder& folder, const char* relative, mode_t mode = 0755) {
  const auto path = folder.write(relative, "#!/bin/sh\n");
  ::chmod(path.c_str(), mode);
  return path;
}

TEST(BrowserDiscovery, KnownPlacesComeBeforePathAndPathIsSearchedInOrder) {
  testing::ScratchFolder folder("discovery");
  const auto known = program(folder, "known/chromium");
  const auto first = program(folder, "a/chromium");
  program(folder, "b/chromium");
  program(folder, "b/google-chrome");
  program(folder, "plain/chromium", 0644);  // not executable
  const std::string missing = (folder.path() / "missing/chromium").string();
  // The string_view arrays below only borrow their characters, so this text needs a name; a view
  // of the temporary from known.string() would dangle.
  const std::string known_text = known.string();
  const std::string_view with_known[] = {missing, known_text};
  const std::string_view none[] = {missing};
  // The search has to pass a relative entry and the 0644 file in plain before it reaches
  // a/chromium, and the chromium in b must lose to it.
  const std::string path_variable = "relative:" + (folder.path() / "plain").string() + ":" +
                                    (folder.path() / "a").string() + ":" + (folder.path() / "b").string();

  auto found = find_browser({.known_paths = with_known, .path_variable = path_variable});
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(*found, known);

  found = find_browser({.known_paths = none, .path_variable = path_variable});
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(*found, first);

  // The program names are tried in their order, each through the whole PATH.
  const std::string_view chrome_first[] = {"google-chrome", "chromium"};
  // google-chrome exists only in b, yet it beats the chromium in a, which stands earlier on PATH.
  found = find_browser({.known_paths = none, .program_names = chrome_first, .path_variable = path_variable});
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(*found, folder.path() / "b/google-chrome");
}

TEST(BrowserDiscovery, NothingFoundSaysWhereItLooked) {
  const std::string_view known[] = {"/nonexistent/chromium"};
  const std::string_view names[] = {"chromium", "google-chrome"};
  auto found = find_browser({.known_paths = known, .program_names = names, .path_variable = "/nonexistent"});
  ASSERT_FALSE(found.has_value());
  // The message names the fixed places and the program names, but not the folders of PATH.
  EXPECT_EQ(found.error(),
            "no Chromium-family browser found (looked for /nonexistent/chromium and for chromium, google-chrome "
            "on PATH)");
}

}  // namespace
}  // namespace zarvi::capture::devtools
