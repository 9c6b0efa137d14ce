// Whole-file reads on real files: what is read, and what is refused at once (never waited on).
#include "base/file_read.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "base/unique_fd.h"
#include "support/planted_fifo.h"
#include "support/scratch_folder.h"

namespace zarvi::base {
namespace {

namespace fs = std::filesystem;
using Kind = FileReadError::Kind;

// A Unix socket bound at `path`, which the file system shows as a socket.
UniqueFd bind_socket(const fs::path& path) {
  // The caller owns the socket and keeps it for as long as the test needs it.
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the array holds leaves the last zero in place, so the path is
  // always terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  return socket;
}

TEST(WholeFileRead, ReadsRegularFilesAndRefusesEverythingElseAtOnce) {
  zarvi::testing::ScratchFolder scratch{"file-read"};
  // The length is given because the content starts with a NUL, at which a plain literal would end.
  scratch.write("a.bin", std::string("\x00\x01\xff", 3));
  scratch.write("empty", "");
  scratch.write("ten.txt", "0123456789");
  fs::create_directories(scratch.path() / "folder");
  zarvi::testing::plant_fifo(scratch.path() / "fifo");
  fs::create_symlink(scratch.path() / "a.bin", scratch.path() / "link");
  const UniqueFd socket = bind_socket(scratch.path() / "socket");

  // A case with `content` expects success, and `kind` and `error` are then not looked at. An
  // `error` of 0 goes with refusals that the reader decides on itself, where no system call
  // failed.
  struct Case {
    std::string path;
    FileReadOptions options;
    std::optional<std::string> content;  // or the error:
    Kind kind = Kind::Open;
    int error = 0;
  };
  const auto at = [&](const char* name) { return (scratch.path() / name).string(); };
  // The limit is inclusive: 10 bytes pass a limit of 10 and fail one of 9. The socket fails in
  // open() with ENXIO, while the FIFO and the devices are turned down for their type. /dev/zero
  // would otherwise never come to an end.
  const Case cases[] = {
      {at("a.bin"), {}, std::string("\x00\x01\xff", 3)},
      {at("empty"), {}, ""},
      {at("ten.txt"), {.limit = 10}, "0123456789"},
      {at("ten.txt"), {.limit = 9}, std::nullopt, Kind::TooLarge},
      {at("link"), {}, std::string("\x00\x01\xff", 3)},
      {at("link"), {.follow_links = false}, std::nullopt, Kind::Open, ELOOP},
      {at("missing"), {}, std::nullopt, Kind::Open, ENOENT},
      {at("folder"), {}, std::nullopt, Kind::Directory, EISDIR},
      {at("fifo"), {}, std::nullopt, Kind::NotRegular},
      {at("socket"), {}, std::nullopt, Kind::Open, ENXIO},
      {"/dev/null", {}, std::nullopt, Kind::NotRegular},
      {"/dev/zero", {}, std::nullopt, Kind::NotRegular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Empty until the lambda has run. The ASSERT below stops the test before an unset result can
    // be dereferenced.
    std::optional<std::expected<std::string, FileReadError>> read;
    // Each case goes through this guard, so a read that blocks shows up as a failure with its path
    // instead of a hung test run.
    ASSERT_TRUE(zarvi::testing::returns_without_waiting(scratch.path() / "fifo", [&] {
      read = read_whole_file(c.path, c.options);
    })) << "the read waited on the FIFO";
    if (c.content) {
      ASSERT_TRUE(read->has_value()) << static_cast<int>(read->error().kind) << " " << read->error().error;
      EXPECT_EQ(**read, *c.content);
    } else {
      ASSERT_FALSE(read->has_value()) << **read;
      EXPECT_EQ(read->error().kind, c.kind);
      EXPECT_EQ(read->error().error, c.error);
    }
  }
  EXPECT_EQ(not_regular_file_text("/tmp/x"), "/tmp/x is not a regular file");
}

// The same folder-relative open that reads of announced files use.
TEST(WholeFileRead, ReadsRelativeToAnOpenFolder) {
  zarvi::testing::ScratchFolder scratch{"file-read-at"};
  scratch.write("inner/name.txt", "inside");
  // O_PATH gives a descriptor that only marks the folder's place in the file system: enough to
  // open names relative to it, but not to read from it.
  const UniqueFd folder(::open((scratch.path() / "inner").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.valid());
  // "name.txt" is looked up in the given folder, not in the process's working directory.
  EXPECT_EQ(read_whole_file("name.txt", {.folder = folder.get()}), "inside");
}

}  // namespace
}  // namespace zarvi::base
