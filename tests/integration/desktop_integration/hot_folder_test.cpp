// The hot folder on a real folder: which arrivals become "hotfolderFile" events (a file is
// announced once it is complete) and how setting, changing and clearing the folder behaves.
#include "desktop_integration/hot_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "desktop_integration/desktop_read_file.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace zarvi::desktop_integration {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Only a broken watcher ever waits this long.
constexpr std::chrono::seconds kPatience{60};

void write_with_flags(const fs::path& path, std::string_view content, int flags) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(fd);
}

class HotFolderEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(hot_);
    fs::create_directories(outside_);
  }
  void TearDown() override { (void)set_hot_folder(state_, events_, std::nullopt); }

  [[nodiscard]] Result<void> watch(const std::optional<std::string>& path) {
    return set_hot_folder(state_, events_, path);
  }

  // A file moved in from outside, which is announced at once: once its event is there, every
  // event of what happened before it is there too (one queue, read in order).
  void move_marker_in(const std::string& name) {
    const fs::path staged = scratch_.write("outside/" + name, "marker");
    fs::rename(staged, hot_ / name);
  }

  // The names announced until the marker's event, without it.
  Names announced_until(const std::string& marker) {
    Names names;
    const bool seen = zarvi::testing::wait_until(
        [&] {
          for (const DesktopEvent& event : events_.take_events()) {
            EXPECT_EQ(event.kind, "hotfolderFile");
            const fs::path path(event.value);
            EXPECT_EQ(path.parent_path(), hot_) << event.value;
            if (path.filename() == marker) return true;
            names.push_back(path.filename().string());
          }
          return false;
        },
        kPatience, "an event for " + std::string(marker), std::chrono::milliseconds(10));
    if (!seen) ADD_FAILURE() << "no event for " << marker;
    return names;
  }

  // The names announced until each of `expected` was, in the order they came.
  Names announced_until_all(std::set<std::string> expected) {
    Names names;
    (void)zarvi::testing::wait_until(
        [&] {
          if (expected.empty()) return true;
          for (const DesktopEvent& event : events_.take_events()) {
            const fs::path path(event.value);
            EXPECT_EQ(path.parent_path(), hot_) << event.value;
            names.push_back(path.filename().string());
            expected.erase(names.back());
          }
          return false;
        },
        kPatience, "an event for each expected name", std::chrono::milliseconds(10));
    for (const std::string& name : expected) ADD_FAILURE() << "no event for " << name;
    return names;
  }

  // What `step` made the watcher announce.
  Names announced_by(const std::function<void()>& step) {
    step();
    const std::string marker = "marker-" + std::to_string(++markers_);
    move_marker_in(marker);
    return announced_until(marker);
  }

  testing::ScratchFolder scratch_{"hot-folder"};
  fs::path hot_ = scratch_.path() / "hot";
  fs::path outside_ = scratch_.path() / "outside";
  DesktopEvents events_;
  HotFolder state_;
  int markers_ = 0;
};

TEST_F(HotFolderEvents, AnnouncesFilesOnceTheyAreComplete) {
  const fs::path older = scratch_.write("hot/older.txt", "before the watch");
  const fs::path source = scratch_.write("outside/source.txt", "content");
  ASSERT_TRUE(watch(hot_.string()).has_value());

  int partial = -1;
  struct Step {
    const char* what;
    std::function<void()> act;
    Names expected;
  };
  const Step steps[] = {
      {"copy", [&] { fs::copy_file(source, hot_ / "copy.txt"); }, {"copy.txt"}},
      {"move in", [&] { fs::rename(scratch_.write("outside/m.txt", "m"), hot_ / "moved.txt"); }, {"moved.txt"}},
      {"two steps: created empty", [&] { write_with_flags(hot_ / "two.txt", "", O_CREAT); }, {}},
      {"two steps: then written", [&] { write_with_flags(hot_ / "two.txt", "data", 0); }, {"two.txt"}},
      {"partial: still open",
       [&] {
         partial = ::open((hot_ / "partial.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
         ASSERT_EQ(::write(partial, "part", 4), 4);
       },
       {}},
      {"partial: finished", [&] {
         ASSERT_EQ(::write(partial, "rest", 4), 4);
         ::close(partial);
       },
       {"partial.txt"}},
      {"planted link", [&] { fs::create_symlink(source, hot_ / "link.txt"); }, {}},
      {"link moved in",
       [&] {
         fs::create_symlink(source, outside_ / "link2.txt");
         fs::rename(outside_ / "link2.txt", hot_ / "link2.txt");
       },
       {}},
      {"hard link", [&] { fs::create_hard_link(source, hot_ / "hard.txt"); }, {"hard.txt"}},
      {"renamed inside", [&] { fs::rename(hot_ / "copy.txt", hot_ / "renamed.txt"); }, {"renamed.txt"}},
      {"rewrite of an announced file", [&] { write_with_flags(hot_ / "moved.txt", "again", O_TRUNC); }, {}},
      {"rewrite of an older file", [&] { write_with_flags(older, "changed", O_TRUNC); }, {}},
      {"an editor's rename over an older file",
       [&] { fs::rename(scratch_.write("outside/older.new", "saved"), older); },
       {"older.txt"}},
      {"removed and made again", [&] {
         fs::remove(hot_ / "renamed.txt");
         write_with_flags(hot_ / "renamed.txt", "new", O_CREAT);
       },
       {"renamed.txt"}},
      {"removed before it was complete", [&] {
         const int fd = ::open((hot_ / "gone.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
         fs::remove(hot_ / "gone.txt");
         ASSERT_EQ(::write(fd, "x", 1), 1);
         ::close(fd);
       },
       {}},
      {"subfolder", [&] { scratch_.write("hot/sub/inner.txt", "inner"); }, {}},
      {"deleted", [&] { fs::remove(hot_ / "hard.txt"); }, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(announced_by(step.act), step.expected);
  }
}

TEST_F(HotFolderEvents, AnnouncedFilesAreReadableAsReportedButNotThroughALinkPutInTheirPlace) {
  const fs::path secret = scratch_.write("outside/secret.txt", "secret");
  ASSERT_TRUE(watch(hot_.string() + "/").has_value());
  ASSERT_EQ(announced_by([&] { scratch_.write("hot/in.png", "png"); }), Names{"in.png"});
  const std::string reported = (hot_ / "in.png").string();
  EXPECT_EQ(desktop_read_file(events_, reported), "png");

  fs::remove(hot_ / "in.png");
  fs::create_symlink(secret, hot_ / "in.png");
  EXPECT_EQ(desktop_read_file(events_, reported).error(), "Too many levels of symbolic links (os error 40)");
}

TEST_F(HotFolderEvents, KeepsWatchingAFolderRemovedOrRenamedAndMadeAgain) {
  ASSERT_TRUE(watch(hot_.string()).has_value());
  struct Case {
    const char* what;
    std::function<void(const fs::path& old_place)> take_away;
  };
  const Case cases[] = {
      {"removed", [&](const fs::path&) { fs::remove_all(hot_); }},
      {"renamed", [&](const fs::path& old_place) { fs::rename(hot_, old_place); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tag = c.what;
    const fs::path old_place = outside_ / ("hot-" + tag);
    c.take_away(old_place);
    fs::create_directories(hot_);
    // Dropped before the watch is set up again: found by the listing made once it is.
    scratch_.write("hot/gap-" + tag + ".txt", "dropped in the gap");
    EXPECT_EQ(announced_until_all({"gap-" + tag + ".txt"}), Names{"gap-" + tag + ".txt"});
    // Then one event per arrival, and nothing from the folder under its old name.
    EXPECT_EQ(announced_by([&] {
                scratch_.write("hot/after-" + tag + ".txt", "after");
                if (fs::is_directory(old_place)) scratch_.write(old_place / "elsewhere.txt", "gone away");
              }),
              Names{"after-" + tag + ".txt"});
  }
}

// A file made in the gap but written only once the folder is watched again: the listing finds it
// empty, and its first close that fills it announces it.
TEST_F(HotFolderEvents, AFileStillEmptyWhenTheWatchIsBackIsAnnouncedOnceFilled) {
  ASSERT_TRUE(watch(hot_.string()).has_value());
  fs::remove_all(hot_);
  fs::create_directories(hot_);
  const int fd = ::open((hot_ / "slow.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // Longer than the watcher's retry period, so the folder is watched and listed again by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(2'500));
  ASSERT_EQ(::write(fd, "late", 4), 4);
  ::close(fd);
  EXPECT_EQ(announced_until_all({"slow.txt"}), Names{"slow.txt"});
}

TEST_F(HotFolderEvents, AFolderSwappedForALinkIsNeitherReadNorWatched) {
  scratch_.write("linked/in.png", "the linked folder's file");
  scratch_.write("linked/other.txt", "the linked folder's other file");
  ASSERT_TRUE(watch(hot_.string()).has_value());
  ASSERT_EQ(announced_by([&] { scratch_.write("hot/in.png", "png"); }), Names{"in.png"});
  const std::string reported = (hot_ / "in.png").string();
  ASSERT_EQ(desktop_read_file(events_, reported), "png");

  fs::rename(hot_, outside_ / "hot.old");
  fs::create_directory_symlink(scratch_.path() / "linked", hot_);
  EXPECT_EQ(desktop_read_file(events_, reported).error(), "path was not delivered by the desktop");

  // Long enough for the watcher to try the path again while the link is there.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  fs::remove(hot_);
  fs::create_directories(hot_);
  scratch_.write("hot/back.txt", "the folder is back");
  // Only the new folder's file: nothing was announced from the linked folder.
  EXPECT_EQ(announced_until_all({"back.txt"}), Names{"back.txt"});
  EXPECT_EQ(announced_by([] {}), Names{});
  EXPECT_EQ(desktop_read_file(events_, reported).error(), "path was not delivered by the desktop");
}

// The page chose the folder through a link: when the folder it leads to goes away, the watch is
// set up again through the link, on whatever folder the link names by then.
TEST_F(HotFolderEvents, AFolderGivenThroughALinkIsWatchedAgainWhereTheLinkLeads) {
  const fs::path first = scratch_.path() / "first";
  const fs::path second = scratch_.path() / "second";
  fs::create_directories(first);
  fs::remove(hot_);
  fs::create_directory_symlink(first, hot_);
  ASSERT_TRUE(watch(hot_.string()).has_value());
  ASSERT_EQ(announced_by([&] { scratch_.write("first/one.txt", "1"); }), Names{"one.txt"});

  struct Case {
    const char* what;
    std::function<void()> take_away;  // the folder the link leads to goes, another comes
    std::string waiting;              // a file already in the folder the link leads to afterwards
  };
  const Case cases[] = {
      {"removed and made again",
       [&] {
         fs::remove_all(first);
         scratch_.write("first/again.txt", "made again");
       },
       "again.txt"},
      {"the link names another folder",
       [&] {
         scratch_.write("second/waiting.txt", "was there");
         fs::remove(hot_);
         fs::create_directory_symlink(second, hot_);
         fs::remove_all(first);
       },
       "waiting.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.take_away();
    // The folder's files are new to the page.
    EXPECT_EQ(announced_until_all({c.waiting}), Names{c.waiting});
    EXPECT_EQ(announced_by([&] { scratch_.write("hot/after.txt", c.what); }), Names{"after.txt"});
    EXPECT_EQ(desktop_read_file(events_, (hot_ / "after.txt").string()), c.what);
    fs::remove(hot_ / "after.txt");
  }
}

TEST_F(HotFolderEvents, SettingAgainOrClearingStopsTheOldWatch) {
  const fs::path file = scratch_.write("outside/plain.txt", "x");
  ASSERT_TRUE(watch(hot_.string()).has_value());
  // The same folder twice: one watcher, one event per file.
  ASSERT_TRUE(watch(hot_.string()).has_value());
  EXPECT_EQ(announced_by([&] { scratch_.write("hot/once.txt", "1"); }), Names{"once.txt"});

  // Each refused folder and each clearing stops what was watched, at once: nothing arrives later.
  struct Case {
    std::optional<std::string> path;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {file.string(), "not a directory: " + file.string()},
      {(outside_ / "nothing").string(), "not a directory: " + (outside_ / "nothing").string()},
      {"", "not a directory: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.value_or("(none)"));
    ASSERT_TRUE(watch(hot_.string()).has_value());
    const Result<void> set = watch(c.path);
    if (c.error) {
      EXPECT_EQ(set.error(), *c.error);
    } else {
      EXPECT_TRUE(set.has_value());
    }
    move_marker_in("after-" + std::to_string(++markers_));
    EXPECT_TRUE(events_.take_events().empty());
  }
}

TEST_F(HotFolderEvents, APoisonedLockRefusesAndKeepsTheWatch) {
  ASSERT_TRUE(watch(hot_.string()).has_value());
  try {
    auto held = state_.watcher.lock("poisoned");
    throw std::runtime_error("a task failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(watch(std::nullopt).error(), "poisoned lock: another task failed inside");
  EXPECT_EQ(announced_by([] {}), Names{});
  // (The fixture cannot clear the watch; the poisoned state ends with it.)
}

}  // namespace
}  // namespace zarvi::desktop_integration
