/*
 * Checks where a user's folders are looked for: application data and configuration through the XDG
 * variables with a fallback below HOME, and downloads through the user-dirs.dirs file in the
 * configuration home. The folder tests pass in a lookup over a map, so the variables of the
 * process play no part in them. Two other tests change real variables, because they check the
 * lookups that read the process. Folder results are compared as text, so one table can hold paths
 * and error messages alike.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "support/planted_fifo.h"
#include "support/scratch_folder.h"

namespace zarvi::platform {
namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::string, std::less<>>;

EnvironmentLookup lookup(const Env& env) {
  // The map is captured by copy, so the returned function stays valid after the caller's map is
  // gone. A missing name gives nullopt, which keeps it apart from a name set to an empty value.
  return [env](std::string_view name) -> std::optional<std::string> {
    // The std::less<> of Env lets find take a string_view without building a std::string.
    auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  };
}

// A Result as one comparable text: the path, or "error: " and the message.
std::string show(const Result<fs::path>& result) {
  return result ? result->string() : "error: " + result.error();
}

constexpr std::string_view kId = "app.zarvi.Desktop";

TEST(KnownFolders, ApplicationFoldersFollowTheBaseDirectoryRules) {
  struct Case {
    const char* name;
    Env env;
    std::string data;    // roaming and local application data
    std::string config;  // window state
  };
  // An XDG value counts only if it is an absolute path. "data" is passed over just like "", and
  // with HOME=/h the result is /h/.local/share plus the id. HOME is held to the same rule, so
  // HOME=h leaves nothing to fall back on and the lookup fails.
  const Case cases[] = {
      {"XDG values win", {{"XDG_DATA_HOME", "/x/data"}, {"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/h"}},
       "/x/data/app.zarvi.Desktop", "/x/conf/app.zarvi.Desktop"},
      {"home fallbacks", {{"HOME", "/h"}},
       "/h/.local/share/app.zarvi.Desktop", "/h/.config/app.zarvi.Desktop"},
      {"empty XDG values are unset", {{"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}},
       "/h/.local/share/app.zarvi.Desktop", "/h/.config/app.zarvi.Desktop"},
      {"relative XDG values are unset",
       {{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "./conf"}, {"HOME", "/h"}},
       "/h/.local/share/app.zarvi.Desktop", "/h/.config/app.zarvi.Desktop"},
      {"XDG values need no home", {{"XDG_DATA_HOME", "/x/data"}, {"XDG_CONFIG_HOME", "/x/conf"}},
       "/x/data/app.zarvi.Desktop", "/x/conf/app.zarvi.Desktop"},
      {"nothing set", {},
       "error: neither XDG_DATA_HOME nor HOME is set",
       "error: neither XDG_CONFIG_HOME nor HOME is set"},
      {"a relative home is no home", {{"HOME", "h"}, {"XDG_DATA_HOME", "d"}},
       "error: neither XDG_DATA_HOME nor HOME is set",
       "error: neither XDG_CONFIG_HOME nor HOME is set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EnvironmentLookup env = lookup(c.env);
    EXPECT_EQ(show(roaming_app_data_dir(kId, env)), c.data);
    EXPECT_EQ(show(local_app_data_dir(kId, env)), c.data);
    EXPECT_EQ(show(app_config_dir(kId, env)), c.config);
  }
}

TEST(KnownFolders, WithoutAnAbsoluteHomeTheUserDatabaseNamesIt) {
  const passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  // Copied at once, because getpwuid returns static storage that a later call may overwrite,
  // including one made by the lookup under test.
  const std::string account_home = account->pw_dir;
  const char* was = std::getenv("HOME");
  // Keeps an unset HOME apart from an empty one, so that the end of the test can restore either.
  // The text is copied because the setenv calls below may invalidate the pointer.
  const std::optional<std::string> saved = was != nullptr ? std::optional<std::string>(was) : std::nullopt;

  struct Case {
    std::optional<std::string> home;
    std::string found;
  };
  const Case cases[] = {
      {std::nullopt, account_home},
      {"", account_home},
      {"relative", account_home},
      {"/given/home", "/given/home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home.value_or("(unset)"));
    if (c.home) {
      ::setenv("HOME", c.home->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    // The lookup is built anew for each case, after HOME has been changed.
    EXPECT_EQ(user_folders_environment()("HOME"), c.found);
  }
  // The loop uses EXPECT, which does not leave the function, so HOME is put back even when a case
  // fails.
  if (saved) {
    ::setenv("HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

class DownloadsFolder : public ::testing::Test {
 protected:
  void write_user_dirs(const fs::path& config_home, std::string_view content) {
    fs::create_directories(config_home);
    // The stream is a temporary and closes at the end of this statement, so the content is on disk
    // before a lookup reads it. An existing file is replaced.
    std::ofstream(config_home / "user-dirs.dirs") << content;
  }

  // Must stay declared before root_, which is initialized from it: members are built in order of
  // declaration.
  const zarvi::testing::ScratchFolder scratch_{"known-folders"};
  const fs::path root_ = scratch_.path();
};

TEST_F(DownloadsFolder, ComesFromTheUserDirsFileOfTheConfigHome) {
  const std::string home = (root_ / "home").string();
  const std::string xdg_config = (root_ / "xdg-config").string();
  // The same home, seen through $XDG_CONFIG_HOME and through the ~/.config fallback.
  write_user_dirs(xdg_config, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Inbox\"\n");
  // The two files name different folders, so the result tells which was read: Inbox below the home
  // for $XDG_CONFIG_HOME, /srv/dl for the fallback.
  write_user_dirs(fs::path(home) / ".config", "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n");
  const std::string empty_config = (root_ / "empty-config").string();
  write_user_dirs(empty_config, "# no folders configured\n");

  struct Case {
    const char* name;
    Env env;
    std::string expected;
  };
  // $HOME in an entry is replaced by the HOME of the lookup, so that entry fails without one,
  // while /srv/dl works on its own. A missing file and a file without a download entry both lead
  // to Downloads below the home.
  const Case cases[] = {
      {"XDG_CONFIG_HOME's file", {{"HOME", home}, {"XDG_CONFIG_HOME", xdg_config}},
       home + "/Inbox"},
      {"~/.config's file", {{"HOME", home}}, "/srv/dl"},
      {"a relative XDG_CONFIG_HOME is ignored", {{"HOME", home}, {"XDG_CONFIG_HOME", "xdg-config"}},
       "/srv/dl"},
      {"no DOWNLOAD entry", {{"HOME", home}, {"XDG_CONFIG_HOME", empty_config}},
       home + "/Downloads"},
      {"no file", {{"HOME", home}, {"XDG_CONFIG_HOME", (root_ / "missing").string()}},
       home + "/Downloads"},
      {"an absolute entry needs no home", {{"XDG_CONFIG_HOME", home + "/.config"}}, "/srv/dl"},
      {"a $HOME entry without a home", {{"XDG_CONFIG_HOME", xdg_config}},
       "error: neither XDG_DOWNLOAD_DIR nor HOME is set"},
      {"nothing set", {}, "error: neither XDG_DOWNLOAD_DIR nor HOME is set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(downloads_dir(lookup(c.env))), c.expected);
  }
}

// The first lookup runs before the configuration folder exists and falls back to Downloads. The
// same variables must then give the new entry, so an earlier answer may not be cached.
TEST_F(DownloadsFolder, SeesAFileWrittenAfterAnEarlierLookup) {
  const fs::path config = root_ / "config";
  const Env env = {{"HOME", "/h"}, {"XDG_CONFIG_HOME", config.string()}};
  EXPECT_EQ(show(downloads_dir(lookup(env))), "/h/Downloads");
  write_user_dirs(config, "XDG_DOWNLOAD_DIR=\"$HOME/Later\"\n");
  EXPECT_EQ(show(downloads_dir(lookup(env))), "/h/Later");
}

// Looked up at start: a FIFO in place of the file is as good as none, and is not waited on.
TEST_F(DownloadsFolder, AFifoInPlaceOfTheUserDirsFileIsNoFile) {
  const fs::path config = root_ / "config";
  const Env env = {{"HOME", "/h"}, {"XDG_CONFIG_HOME", config.string()}};
  zarvi::testing::plant_fifo(config / "user-dirs.dirs");
  std::string found;
  // Opening a FIFO for reading normally blocks until a writer appears, which would hang the test,
  // so the lookup runs inside a helper that reports whether it returned.
  ASSERT_TRUE(zarvi::testing::returns_without_waiting(config / "user-dirs.dirs",
                                                      [&] { found = show(downloads_dir(lookup(env))); }))
      << "the lookup waited on the FIFO";
  EXPECT_EQ(found, "/h/Downloads");
}

TEST(ProcessEnvironment, ReadsTheLiveEnvironment) {
  // Made before the variable is set, so finding it below shows that each call reads the
  // environment afresh.
  const EnvironmentLookup env = process_environment();
  ::setenv("ZARVI_KNOWN_FOLDERS_PROBE", "", 1);
  // A variable set to an empty value is reported as "", not as missing.
  EXPECT_EQ(env("ZARVI_KNOWN_FOLDERS_PROBE"), std::optional<std::string>(""));
  ::unsetenv("ZARVI_KNOWN_FOLDERS_PROBE");
  EXPECT_EQ(env("ZARVI_KNOWN_FOLDERS_PROBE"), std::nullopt);
}

}  // namespace
}  // namespace zarvi::platform
