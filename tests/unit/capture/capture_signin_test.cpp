/*
 * Checks the pieces around the sign-in window and the browser profile it uses: window size limits,
 * which addresses may open, who holds the profile, where the profile folder lives and whether a
 * session counts as active. Small tables cover the pure functions. The rest works on real scratch
 * folders, symbolic links and child processes, because the answers depend on what the file system
 * and the process table say at that moment.
 */
#include "capture/capture_signin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "capture/capture_profile.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace zarvi::capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SigninWindowSize, ClampsEachSideAndDefaultsTheAbsentOnes) {
  struct Case {
    std::optional<std::uint32_t> width, height;
    std::uint32_t expected_width, expected_height;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1280, 900}, {100, std::nullopt, 320, 900},  {5000, std::nullopt, 3840, 900},
      {0, std::nullopt, 320, 900},             {std::nullopt, 3000, 1280, 2400}, {std::nullopt, 0, 1280, 320},
      {1024, 768, 1024, 768},                  {320, 2400, 320, 2400},           {3840, 320, 3840, 320},
      {UINT32_MAX, UINT32_MAX, 3840, 2400},
  };
  for (const Case& c : cases) {
    const devtools::WindowSize size = signin_window_size(c.width, c.height);
    // The failure text prints an absent side as 0, so it looks the same as a given 0; the expected
    // value tells the two cases apart.
    EXPECT_EQ(size.width, c.expected_width) << c.width.value_or(0) << "x" << c.height.value_or(0);
    EXPECT_EQ(size.height, c.expected_height) << c.width.value_or(0) << "x" << c.height.value_or(0);
  }
}

TEST(SigninUrl, OnlyLowerCaseHttpSchemesFromTheFirstByte) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"http://", true},        {"https://a.example/", true}, {"http://127.0.0.1:1/", true},
      {"HTTPS://a.example/", false}, {"Http://a.example/", false}, {" https://a.example/", false},
      {"http:/a.example", false}, {"https:", false},            {"ftp://a.example/", false},
      {"javascript:alert(1)", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(signin_url_allowed(c.url), c.allowed) << '"' << c.url << '"';
}

// The text after the last dash must be a whole 32-bit number, with an optional plus and leading
// zeros: my-host-+0042 gives 42 and host-1-2 gives 2. Trailing characters, no digits, or a value
// past 4294967295 give no pid instead of a partial or wrapped one.
TEST(ProfileLockPid, ReadsTheNumberAfterTheLastDash) {
  struct Case {
    const char* target;
    std::optional<std::uint32_t> pid;
  };
  const Case cases[] = {
      {"host-4242", 4242u},  {"4242", 4242u},        {"+4242", 4242u},       {"0004242", 4242u},
      {"my-host-+0042", 42u}, {"host-", std::nullopt}, {"", std::nullopt},    {"+", std::nullopt},
      {"4294967295", 4294967295u}, {"4294967296", std::nullopt}, {"12a", std::nullopt},
      {"host-12 ", std::nullopt}, {"host-1-2", 2u}, {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(profile_lock_pid(c.target), c.pid) << '"' << c.target << '"';
}

// Gives a test its own profile folder and a way to place the lock link in it. The holder's pid is
// carried in the link's target text, not in a file's contents.
class ProfileInUse : public ::testing::Test {
 protected:
  // The target names no existing file, so the link dangles. Creating it still works, but a check
  // that follows links, such as fs::exists, would report it as missing.
  void lock_with(const std::string& target) const { fs::create_symlink(target, profile() / kProfileLockName); }
  [[nodiscard]] fs::path profile() const { return folder_.path(); }

  // Starts a process that outlives the test's checks, so its pid belongs to something alive while
  // they run. The streams go to null to keep it apart from the test's own input and output.
  static testing::ChildProcess start_sleeper() {
    auto child = testing::ChildProcess::spawn({.argv = {"sleep", "600"}, .in = testing::Stdio::null(),
                                               .out = testing::Stdio::null()});
    EXPECT_TRUE(child.has_value()) << child.error();
    return std::move(child).value();
  }

  testing::ScratchFolder folder_{"capture-profile"};
};

TEST_F(ProfileInUse, ALiveHolderOtherThanTheIgnoredOne) {
  testing::ChildProcess holder = start_sleeper();
  lock_with("somehost-" + std::to_string(holder.pid()));
  EXPECT_TRUE(capture_profile_in_use(profile()));
  // Ignoring a pid excuses that one holder alone: with the next number ignored, the profile still
  // counts as in use.
  EXPECT_TRUE(capture_profile_in_use(profile(), holder.pid() + 1));
  EXPECT_FALSE(capture_profile_in_use(profile(), holder.pid()));
  // The test changes nothing.
  EXPECT_TRUE(fs::is_symlink(profile() / kProfileLockName));
}

TEST_F(ProfileInUse, ADeadHolderIsNotInUseAndItsLinkStays) {
  testing::ChildProcess gone = testing::ChildProcess::spawn({.argv = {"true"}, .in = testing::Stdio::null(),
                                                             .out = testing::Stdio::null()})
                                   .value();
  // The process must have ended before the link names it; without this wait the check could still
  // find it running and the test would fail now and then.
  ASSERT_EQ(gone.wait_exit(60s), 0);
  lock_with("somehost-" + std::to_string(gone.pid()));
  EXPECT_FALSE(capture_profile_in_use(profile()));
  // The check reads the link and leaves it in place, even when the holder is dead.
  EXPECT_TRUE(fs::is_symlink(profile() / kProfileLockName));
}

TEST_F(ProfileInUse, NoUsableLinkIsNotInUse) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& lock);
  };
  // The number in host-4294967295 parses as a pid, yet no process can have it. The regular file
  // holds the pid of this running test, so the false answer comes from the entry not being a link,
  // not from a dead holder.
  const Case cases[] = {
      {"no entry", [](const fs::path&) {}},
      {"pid 0 (would probe our own group)", [](const fs::path& lock) { fs::create_symlink("host-0", lock); }},
      {"beyond pid_max", [](const fs::path& lock) { fs::create_symlink("host-4294967295", lock); }},
      {"a regular file naming a live process",
       [](const fs::path& lock) { std::ofstream(lock) << "host-" << ::getpid(); }},
      {"a folder", [](const fs::path& lock) { fs::create_directory(lock); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, since the cases create different kinds of entry under the same
    // lock name.
    testing::ScratchFolder folder("capture-profile");
    c.make(folder.path() / kProfileLockName);
    EXPECT_FALSE(capture_profile_in_use(folder.path()));
  }
}

TEST(CaptureProfileDir, NamesCreatesPrivatelyAndPassesTheResolverErrorOn) {
  testing::ScratchFolder folder("app-data");
  // The two levels below the scratch folder do not exist yet, so creating the profile folder has
  // to make its parents too.
  const fs::path app_data = folder.path() / "data" / "app.zarvi.Desktop";

  // Asking for the name gives the path and leaves the disk untouched; the folder appears with the
  // create call below.
  auto named = capture_profile_dir(app_data);
  ASSERT_TRUE(named.has_value()) << named.error();
  EXPECT_EQ(*named, app_data / "capture-profile");
  EXPECT_FALSE(fs::exists(*named));

  ::umask(022);
  // Under umask 022 a plain mkdir would leave the folder at 0755. Expecting exactly the owner's
  // bits shows that group and others are shut out whatever the umask lets through.
  auto created = capture_profile_dir_create(app_data);
  ASSERT_TRUE(created.has_value()) << created.error();
  EXPECT_EQ(fs::status(*created).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(capture_profile_dir_create(app_data).has_value()) << "an existing folder is fine";

  // A failed lookup of the app data folder is handed in as the argument; both functions return its
  // message behind a prefix and go no further.
  const Result<fs::path> unresolved = fail("no home");
  EXPECT_EQ(capture_profile_dir(unresolved).error(), "resolve app data dir: no home");
  EXPECT_EQ(capture_profile_dir_create(unresolved).error(), "resolve app data dir: no home");

  // A regular file takes the place of the app data folder, so nothing can be created beneath it.
  // The test pins the prefix alone and leaves the rest of the message open.
  folder.write("file-in-the-way", "x");
  auto blocked = capture_profile_dir_create(folder.path() / "file-in-the-way");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_TRUE(blocked.error().starts_with("create capture profile dir: ")) << blocked.error();
}

TEST(CaptureSessionActive, FromTheFlagElseTheMarker) {
  testing::ScratchFolder folder("capture-profile");
  // The profile path comes wrapped in a result, so the function can also be asked when the path
  // could not be resolved.
  const Result<fs::path> profile = folder.path();
  const Result<fs::path> unresolved = fail("resolve app data dir: no home");
  std::atomic<bool> held{true};
  std::atomic<bool> not_held{false};

  // A held flag settles the answer before the path matters, so even an unresolved profile gives
  // true. Without the flag, an unresolved path counts as no session instead of an error.
  EXPECT_TRUE(capture_session_active(held, unresolved));
  EXPECT_FALSE(capture_session_active(not_held, unresolved));
  EXPECT_FALSE(capture_session_active(not_held, profile));
  // The same folder answered false just above; writing the marker is the one change before it
  // answers true.
  ASSERT_TRUE(write_signin_marker(folder.path()).has_value());
  EXPECT_EQ(testing::ScratchFolder::read(folder.path() / ".zarvi-signed-in"), "1");
  EXPECT_TRUE(capture_session_active(not_held, profile));
  // The marker counts for the folder it lies in; another path without one stays inactive.
  EXPECT_FALSE(capture_session_active(not_held, Result<fs::path>(folder.path() / "elsewhere")));
}

}  // namespace
}  // namespace zarvi::capture
