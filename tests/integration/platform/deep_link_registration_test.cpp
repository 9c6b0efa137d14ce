/*
 * Runs register_link_handler on a scratch folder and checks the two files it deals with, the
 * desktop entry and mimeapps.list. The fixture passes its own environment lookup, so both XDG
 * folders lie inside the scratch folder and the real ones stay out of play. A test may first plant
 * what a user could already have there, then calls run() and compares the reported entry change
 * and handler choice with the bytes, inode or mode found on disk. The two results vary
 * independently: an entry can be written while the handler choice is kept.
 */
#include "platform/deep_link_registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/planted_fifo.h"
#include "support/scratch_folder.h"

namespace zarvi::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOurs = "app.zarvi.Desktop-handler.desktop";

class LinkHandlerRegistrationTest : public ::testing::Test {
 protected:
  // The lookup owns a copy of the map, so it stays usable after env() returns. Any name but these
  // two gives nullopt, as an unset variable would, whatever the real environment holds.
  EnvironmentLookup env() const {
    std::map<std::string, std::string, std::less<>> values{
        {"XDG_DATA_HOME", (scratch_.path() / "data").string()},
        {"XDG_CONFIG_HOME", (scratch_.path() / "config").string()},
    };
    return [values](std::string_view name) -> std::optional<std::string> {
      auto found = values.find(name);
      if (found == values.end()) return std::nullopt;
      return found->second;
    };
  }

  LinkHandlerEntry entry(const fs::path& executable = "/opt/Zarvi/zarvi") const {
    return {.scheme = "zarvi", .desktop_id = std::string(kOurs), .name = "Zarvi", .executable = executable};
  }

  Result<LinkHandlerRegistration> run(const LinkHandlerEntry& e) const { return register_link_handler(e, env()); }

  fs::path entry_path() const { return scratch_.path() / "data/applications" / kOurs; }
  fs::path mimeapps() const { return scratch_.path() / "config/mimeapps.list"; }

  // Tells a replaced file from an untouched one even when the bytes are equal, since a new file
  // renamed over the old one brings its own inode. The struct starts zeroed, so a missing file
  // gives 0; callers compare files that exist.
  static ino_t inode(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
  }
  static mode_t mode(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type bits, so a regular file's 0100600 compares as 0600.
    return info.st_mode & 07777;
  }

  zarvi::testing::ScratchFolder scratch_;
};

TEST_F(LinkHandlerRegistrationTest, FreshFoldersGetTheEntryAndTheDefault) {
  const auto done = run(entry());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->entry, EntryChange::Written);
  EXPECT_EQ(done->handler, HandlerChoice::SetToOurs);
  EXPECT_EQ(done->entry_path, entry_path());
  EXPECT_EQ(done->mimeapps_path, mimeapps());

  // The expected text comes from link_handler_desktop_entry, so this proves that the file holds
  // exactly that text, not what the text should be.
  EXPECT_EQ(zarvi::testing::ScratchFolder::read(entry_path()), *link_handler_desktop_entry(entry()));
  EXPECT_EQ(zarvi::testing::ScratchFolder::read(mimeapps()),
            "[Default Applications]\nx-scheme-handler/zarvi=app.zarvi.Desktop-handler.desktop;\n");
}

TEST_F(LinkHandlerRegistrationTest, RunningAgainRewritesNothing) {
  ASSERT_TRUE(run(entry()));
  // Taken after the first run, which creates both files; equal inodes later show that neither was
  // swapped for a fresh copy.
  const ino_t entry_inode = inode(entry_path());
  const ino_t mimeapps_inode = inode(mimeapps());

  const auto again = run(entry());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->entry, EntryChange::Unchanged);
  EXPECT_EQ(again->handler, HandlerChoice::AlreadyOurs);
  EXPECT_EQ(inode(entry_path()), entry_inode);
  EXPECT_EQ(inode(mimeapps()), mimeapps_inode);
}

TEST_F(LinkHandlerRegistrationTest, NeverReplacesTheUsersChoice) {
  const std::string chosen =
      "# kept by hand\n[Default Applications]\nx-scheme-handler/zarvi=my-zarvi-fork.desktop;\n";
  // The default already names another desktop file. The comment line is planted too, so the
  // comparison of the whole file would also catch a rewrite that kept the choice but lost the
  // rest.
  scratch_.write("config/mimeapps.list", chosen);
  const ino_t before = inode(mimeapps());

  const auto done = run(entry());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->handler, HandlerChoice::KeptUsersChoice);
  EXPECT_EQ(done->entry, EntryChange::Written) << "the entry is there for the user to pick";
  EXPECT_EQ(zarvi::testing::ScratchFolder::read(mimeapps()), chosen);
  EXPECT_EQ(inode(mimeapps()), before);
}

TEST_F(LinkHandlerRegistrationTest, AMovedProgramRewritesOnlyTheEntry) {
  ASSERT_TRUE(run(entry("/opt/Zarvi/zarvi")));
  // Only the program's path differs. mimeapps.list names the desktop id, which is unchanged, so
  // its line still holds, while Exec needs the new path, quoted because of the space in "Zarvi 2".
  const auto moved = run(entry("/home/u/Apps/Zarvi 2/zarvi"));
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->entry, EntryChange::Written);
  EXPECT_EQ(moved->handler, HandlerChoice::AlreadyOurs);
  EXPECT_NE(zarvi::testing::ScratchFolder::read(entry_path()).find("Exec=\"/home/u/Apps/Zarvi 2/zarvi\" %u\n"),
            std::string::npos);
}

TEST_F(LinkHandlerRegistrationTest, AddsToAnExistingFileInPlaceOfALinkAndKeepsItsMode) {
  // The user's tools keep mimeapps.list elsewhere and link it in; it must stay a link.
  const fs::path kept = scratch_.write("dotfiles/mimeapps.list", "[Added Associations]\nimage/png=gimp.desktop;\n");
  ::chmod(kept.c_str(), 0600);
  // Nothing has created the config folder yet, and create_symlink does not make parent folders.
  fs::create_directories(mimeapps().parent_path());
  fs::create_symlink(kept, mimeapps());

  const auto done = run(entry());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->handler, HandlerChoice::SetToOurs);
  // A rename over the link's own path would leave a regular file here and the user's real file
  // unchanged, so the link and its target are both checked.
  EXPECT_TRUE(fs::is_symlink(mimeapps()));
  EXPECT_EQ(zarvi::testing::ScratchFolder::read(kept),
            "[Added Associations]\nimage/png=gimp.desktop;\n\n[Default Applications]\n"
            "x-scheme-handler/zarvi=app.zarvi.Desktop-handler.desktop;\n");
  EXPECT_EQ(mode(kept), 0600u);
  EXPECT_EQ(mode(entry_path()), 0644u);
}

// Both files are read at start: a FIFO or a folder in their place is refused at once, and left.
TEST_F(LinkHandlerRegistrationTest, RefusesWhatIsNotAFileWithoutWaiting) {
  struct Case {
    fs::path path;
    bool fifo;
    std::string error;
  };
  const Case cases[] = {
      {entry_path(), true, entry_path().string() + " is not a regular file"},
      {mimeapps(), true, mimeapps().string() + " is not a regular file"},
      {entry_path(), false, entry_path().string() + " is not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + (c.fifo ? " (FIFO)" : " (folder)"));
    // Each case starts from nothing. This removes the scratch folder itself, so what the previous
    // case planted cannot cause the next refusal.
    fs::remove_all(scratch_.path());
    if (c.fifo) {
      zarvi::testing::plant_fifo(c.path);
    } else {
      fs::create_directories(c.path);
    }
    Result<LinkHandlerRegistration> done;
    ASSERT_TRUE(zarvi::testing::returns_without_waiting(c.path, [&] { done = run(entry()); }))
        << "the registration waited on the FIFO";
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), c.error);
    // The refused FIFO or folder must not have been replaced by a written file.
    EXPECT_FALSE(fs::is_regular_file(c.path));
  }
}

TEST_F(LinkHandlerRegistrationTest, RefusesAnIdThatIsNoDesktopEntry) {
  LinkHandlerEntry bad = entry();
  // Joined to the applications folder, this id would lead out of it:
  // data/applications/../evil.desktop is data/evil.desktop.
  bad.desktop_id = "../evil.desktop";
  EXPECT_EQ(run(bad).error(), "not a desktop entry id: ../evil.desktop");
  // Not even the data folder exists, so the id is refused before anything is created.
  EXPECT_FALSE(fs::exists(scratch_.path() / "data"));
}

}  // namespace
}  // namespace zarvi::platform
