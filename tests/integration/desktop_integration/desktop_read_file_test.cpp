/*
 * Checks that a file is read only after the desktop has announced its path, and only while the
 * folder it was announced in is still the one at that path. Each test creates files in a scratch
 * folder, pushes their paths into a DesktopEvents object and then asks for them with that same
 * object, which remembers what was announced. Announcing therefore has to come before reading. A
 * path that passes the check is opened as it stands at that moment, so the tests change, replace
 * or remove files between the two steps and compare the content or the exact error text.
 */
#include "desktop_integration/desktop_read_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/json_write.h"
#include "support/planted_fifo.h"
#include "support/scratch_folder.h"

namespace zarvi::desktop_integration {
namespace {

namespace fs = std::filesystem;

class DesktopReadFile : public ::testing::Test {
 protected:
  // Stands in for the desktop delivering a file. It returns the path as a string, the form in
  // which the reader is asked for it.
  std::string announce(const fs::path& path) {
    events_.push_path_event(DesktopEventKind::OpenFile, path);
    return path.string();
  }

  zarvi::testing::ScratchFolder scratch_;
  DesktopEvents events_;
};

TEST_F(DesktopReadFile, ReadsTheCurrentContentOfAnAnnouncedFile) {
  const fs::path file = scratch_.write("docs/a.bin", std::string("\x00\x01\xff", 3));
  const std::string path = announce(file);

  const auto read = desktop_read_file(events_, path);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(base::json_byte_array(*read), "[0,1,255]");

  // No second announcement follows: permission belongs to the path, and the content is read afresh
  // on each call.
  scratch_.write("docs/a.bin", "changed");
  EXPECT_EQ(desktop_read_file(events_, path), "changed");
  // Other spellings of the same path pass the check and are then opened as they are spelt.
  EXPECT_EQ(desktop_read_file(events_, scratch_.path().string() + "//docs/./a.bin"), "changed");
  // The trailing slash still matches the announced path, but the system then refuses to open a
  // regular file as a folder. The error is therefore the system's, not the "not delivered" one.
  EXPECT_EQ(desktop_read_file(events_, path + "/").error(), "Not a directory (os error 20)");
}

TEST_F(DesktopReadFile, RefusesPathsThatWereNeverAnnounced) {
  const fs::path file = scratch_.write("Docs/a.txt", "secret");
  const fs::path other = scratch_.write("Docs/b.txt", "other");
  announce(file);
  // A neighbour in the same folder, another letter case and backslashes as separators all count as
  // different paths. None of them exposes whether the file exists, since the error is the same.
  for (const std::string& path : {other.string(), scratch_.path().string() + "/docs/a.txt",
                                  scratch_.path().string() + "\\Docs\\a.txt", std::string("/etc/passwd")}) {
    const auto read = desktop_read_file(events_, path);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error(), "path was not delivered by the desktop");
  }
}

TEST_F(DesktopReadFile, HotFolderPathsReadInTheFormTheyCarried) {
  const fs::path file = scratch_.write("drop/in.png", "png");
  const std::string as_reported = scratch_.path().string() + "/drop//in.png";
  events_.push_path_event(DesktopEventKind::HotfolderFile, as_reported);
  // Taking the events empties the queue but not the record of announced paths, so the read below
  // still succeeds.
  EXPECT_EQ(events_.take_events().at(0).value, as_reported);
  EXPECT_EQ(desktop_read_file(events_, as_reported), "png");
}

TEST_F(DesktopReadFile, OnlyFromTheFolderTheFileWasAnnouncedIn) {
  scratch_.write("other/in.png", "another folder's file");
  const fs::path other = scratch_.path() / "other";
  const fs::path hot = scratch_.path() / "hot";
  struct Swap {
    const char* what;
    std::function<void()> put_in_place;  // after the announced folder was renamed away
  };
  // The order matters: the rename uses up `other`, so the link to it has to have its round first.
  const Swap swaps[] = {
      {"a link to another folder", [&] { fs::create_directory_symlink(other, hot); }},
      {"another folder renamed into its place", [&] { fs::rename(other, hot); }},
      {"a folder made anew", [&] { scratch_.write("hot/in.png", "a new folder's file"); }},
  };
  int round = 0;
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.what);
    fs::remove_all(hot);  // the last round's replacement (a link goes, not what it leads to)
    // Announcing again accepts the folder that is now in place, which is why each round starts
    // with a read that works.
    const std::string path = announce(scratch_.write("hot/in.png", "png"));
    ASSERT_EQ(desktop_read_file(events_, path), "png");

    // The announced folder is moved aside, not deleted, so it still exists and its inode number
    // cannot pass to the replacement. The counter keeps the names of the three rounds apart.
    fs::rename(hot, scratch_.path() / ("hot.old-" + std::to_string(++round)));
    swap.put_in_place();
    EXPECT_EQ(desktop_read_file(events_, path).error(), "path was not delivered by the desktop");
    // Another spelling must not get round the check of the folder.
    EXPECT_EQ(desktop_read_file(events_, scratch_.path().string() + "/hot/./in.png").error(),
              "path was not delivered by the desktop");
  }
}

TEST_F(DesktopReadFile, AFileSavedOverTheAnnouncedOneIsReadAsItIsNow) {
  const std::string path = announce(scratch_.write("docs/report.txt", "first"));
  // The way editors save: a new file beside it, renamed over it.
  fs::rename(scratch_.write("docs/.report.txt.tmp", "saved"), path);
  // The renamed file is a different inode, yet it is read: the tie is to the folder, not to the
  // file itself.
  EXPECT_EQ(desktop_read_file(events_, path), "saved");
}

TEST_F(DesktopReadFile, AnswersTheSystemsErrorText) {
  const fs::path gone = scratch_.write("gone.txt", "x");
  announce(gone);
  fs::remove(gone);
  // A folder can be announced too. It passes the check and fails only when it is read.
  announce(scratch_.path());

  EXPECT_EQ(desktop_read_file(events_, gone.string()).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(desktop_read_file(events_, scratch_.path().string()).error(), "Is a directory (os error 21)");
}

// A FIFO put in the place of an announced file, or a device announced, answers at once: the
// read never waits for a writer that may never come.
TEST_F(DesktopReadFile, AnythingButAFileOrAFolderIsRefusedWithoutWaiting) {
  const fs::path fifo = scratch_.path() / "drop" / "in.png";
  const std::string announced = announce(scratch_.write("drop/in.png", "png"));
  zarvi::testing::plant_fifo(fifo);
  // The list is built before the first round, so both paths are announced by the time either is
  // read.
  for (const std::string& path : {announced, announce("/dev/null")}) {
    SCOPED_TRACE(path);
    Result<std::string> read;
    ASSERT_TRUE(zarvi::testing::returns_without_waiting(fifo, [&] { read = desktop_read_file(events_, path); }))
        << "the read waited on the FIFO";
    ASSERT_FALSE(read.has_value()) << "read " << read->size() << " bytes";
    EXPECT_EQ(read.error(), path + " is not a regular file");
  }
}

TEST_F(DesktopReadFile, EmptyFileIsAnEmptyArray) {
  const std::string path = announce(scratch_.write("empty", ""));
  const auto read = desktop_read_file(events_, path);
  // An empty file is a success with no bytes, which callers must keep apart from a failed read.
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(base::json_byte_array(*read), "[]");
}

TEST_F(DesktopReadFile, RefusesFilesLargerThan512MiB) {
  // Sparse: one byte over the limit costs no disk space.
  const fs::path big = scratch_.write("big.iso", "");
  // The size is all that changes, so the refusal has to come from the file's size and not from a
  // failed write or a full disk.
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxDeliveredFileSize + 1)), 0);
  const std::string path = announce(big);
  EXPECT_EQ(desktop_read_file(events_, path).error(), "file is larger than 512 MiB: " + path);
}

}  // namespace
}  // namespace zarvi::desktop_integration
