/*
 * Tests the file commands from the request to the disk: a command is sent by name through run(),
 * with JSON arguments or with raw bytes and headers, and the reply's kind and text are compared
 * along with what the folders then hold. Where a write has to be cut short or made by another
 * user, it runs in a child process that answers through its exit code, and the parent looks at the
 * files afterwards.
 */
#include "shell/plugins/fs_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "app/access_path_scope.h"
#include "app/plugin_options.h"
#include "context/context.h"
#include "context/access_table.h"
#include "support/file_size_limit.h"
#include "support/other_user.h"
#include "support/planted_fifo.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"
#include "unit/app/fs_commands_fixture.h"

namespace zarvi::shell::plugins {
namespace {

using app::AccessPathScope;

namespace fs = std::filesystem;
using nlohmann::json;

// The first write is checked on the disk directly, so a mistake that the write and read commands
// share cannot cancel itself out; the second shows that append adds to the content.
TEST_F(FsCommandsTest, TextWrittenInSavedStateIsOnDiskAndReadsBack) {
  const fs::path file = app_data_ / "saved-state" / "state.json";
  const Reply wrote = run("write_text_file", json{{"path", file.native()}, {"contents", "{\"a\":1}"}});
  ASSERT_EQ(wrote.kind, ReplyKind::Json) << wrote.text;
  EXPECT_EQ(read_disk(file), "{\"a\":1}");

  run("write_text_file", json{{"path", file.native()}, {"contents", "\n"}, {"append", true}});
  const Reply read = run("read_text_file", json{{"path", file.native()}});
  ASSERT_EQ(read.kind, ReplyKind::Json) << read.text;
  // The reply's text is itself JSON, so the file's content arrives as a JSON string and has to be
  // parsed before it is compared.
  EXPECT_EQ(json::parse(read.text), "{\"a\":1}\n");
}

TEST_F(FsCommandsTest, RawBytesGoToThePercentEncodedPathAndComeBackRaw) {
  const fs::path file = download_ / "Zarvi" / "export é.bin";
  ASSERT_EQ(run("mkdir", json{{"path", (download_ / "Zarvi").native()}}).kind, ReplyKind::Json);
  // NUL, 255, line feed, carriage return and 0x80 are bytes that handling the content as text
  // could cut short, convert or refuse.
  const Bytes bytes{0, 255, 10, 13, 0x80};
  // %20 is the space and %C3%A9 the two UTF-8 bytes of é, so the command has to decode the header
  // to reach `file`. The JSON path of the read below is given undecorated.
  std::string encoded = (download_ / "Zarvi").native() + "/export%20%C3%A9.bin";
  const Reply wrote = run("write_file", bytes, {{"x-path", encoded}});
  ASSERT_EQ(wrote.kind, ReplyKind::Json) << wrote.text;
  // The length is passed because the literal starts with a NUL; built from the pointer alone, the
  // string would be empty.
  EXPECT_EQ(read_disk(file), std::string("\0\xff\n\r\x80", 5));

  const Reply read = run("read_file", json{{"path", file.native()}});
  ASSERT_EQ(read.kind, ReplyKind::Raw) << read.text;
  EXPECT_EQ(read.bytes, bytes);
}

// Both read commands answer at once for anything that is not a regular file: a FIFO in the
// page's own folders would otherwise never answer. A folder keeps its own answer.
TEST_F(FsCommandsTest, ReadsRefuseWhatIsNotARegularFileWithoutWaiting) {
  const fs::path fifo = app_data_ / "saved-state" / "doc.json";
  zarvi::testing::plant_fifo(fifo);
  const fs::path folder = app_data_ / "saved-state" / "folder";
  fs::create_directories(folder);
  struct Case {
    const char* command;
    fs::path path;
    std::string error;
  };
  const Case cases[] = {
      {"read_file", fifo, fifo.native() + " is not a regular file"},
      {"read_text_file", fifo, fifo.native() + " is not a regular file"},
      {"read_file", folder, "cannot read " + folder.native() + ": Is a directory"},
      {"read_text_file", folder, "cannot read " + folder.native() + ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.path.native());
    // The command fills this in on the helper's thread. The helper joins that thread before it
    // returns, so reading the reply afterwards is no race.
    Reply read;
    ASSERT_TRUE(zarvi::testing::returns_without_waiting(fifo, [&] { read = run(c.command, json{{"path", c.path.native()}}); }))
        << "the read waited on the FIFO";
    EXPECT_EQ(read.kind, ReplyKind::Error);
    EXPECT_EQ(read.text, c.error);
  }
}

// Neither write command waits for a reader of a FIFO in the page's folders: the call answers at
// once that the file cannot be opened, and the FIFO stays as it was.
TEST_F(FsCommandsTest, WritesToAFifoThatNoOneReadsAnswerWithoutWaiting) {
  const fs::path fifo = app_data_ / "saved-state" / "doc.json";
  zarvi::testing::plant_fifo(fifo);
  // This is the text of ENXIO, which a non-blocking open for writing gives when a FIFO has no
  // reader.
  const std::string expected = "cannot open " + fifo.native() + ": No such device or address";
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "with append" : "without append");
    Reply text;
    Reply raw;
    // The helper opens a reader of its own only once its patience has run out, so in a passing run
    // nobody reads the FIFO while the two writes are made.
    ASSERT_TRUE(zarvi::testing::returns_without_waiting(fifo, [&] {
      text = run("write_text_file", json{{"path", fifo.native()}, {"contents", "new"}, {"append", append}});
      Headers headers{{"x-path", fifo.native()}, {"x-append", append ? "true" : "false"}};
      raw = run("write_file", Bytes{'n', 'e', 'w'}, std::move(headers));
    })) << "the write waited for a reader";
    EXPECT_EQ(text.kind, ReplyKind::Error);
    EXPECT_EQ(text.text, expected);
    EXPECT_EQ(raw.kind, ReplyKind::Error);
    EXPECT_EQ(raw.text, expected);
    EXPECT_TRUE(fs::is_fifo(fifo));
  }
}

// Each write command, stopped part-way by a file-size limit as by a full disk.
struct StoppedWrite {
  const char* what;
  std::string command;
  bool append;
};
const StoppedWrite kStoppedWrites[] = {
    {"write_text_file", "write_text_file", false},
    {"write_text_file with append", "write_text_file", true},
    {"write_file", "write_file", false},
    {"write_file with append", "write_file", true},
};

TEST_F(FsCommandsTest, AWriteThatFailsPartWayLeavesThePagesEarlierFileAndNothingElse) {
  const fs::path folder = app_data_ / "saved-state";
  const fs::path file = folder / "doc.json";
  // The new content passes the limit of 65536 bytes in both modes: 100000 when it replaces the
  // file, 20000 + 100000 = 120000 when it is appended. The earlier content alone stays below it.
  const std::string earlier(20000, 'e');
  const std::string contents(100000, 'n');
  for (const StoppedWrite& c : kStoppedWrites) {
    SCOPED_TRACE(c.what);
    // Each round starts from the same earlier content, so a file damaged in one case cannot affect
    // the next.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << earlier;
    auto child = zarvi::testing::fork_with_file_size_limit(65536, zarvi::testing::AtFileSizeLimit::FailTheWrite, [&] {
      Reply reply;
      if (c.command == "write_file") {
        Headers headers{{"x-path", file.native()}, {"x-append", c.append ? "true" : "false"}};
        reply = run("write_file", Bytes(contents.begin(), contents.end()), std::move(headers));
      } else {
        reply = run("write_text_file", json{{"path", file.native()}, {"contents", contents}, {"append", c.append}});
      }
      // A failed expectation recorded in a forked child would be lost with the child's memory, so
      // the outcome travels as the exit code: 0 for exactly this error, 1 for any other reply.
      return reply.kind == ReplyKind::Error && reply.text == "cannot write " + file.native() + ": File too large" ? 0 : 1;
    });
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_EQ(child->wait_exit(std::chrono::seconds(10)), 0);
    EXPECT_EQ(read_disk(file), earlier);
    // One entry means that doc.json is alone in the folder, with no temporary file left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
}

// Follows a writer's temporary file through three states: left behind by a killed writer, in use
// by a live one, and left behind again once that one is killed too. The next write to the folder
// has to clear the first and the last, and spare the one in between.
TEST_F(FsCommandsTest, AWriteTakesWhatKilledWritesLeftInItsFolderAndKeepsALiveOnesFile) {
  const fs::path folder = download_ / "Zarvi";
  fs::create_directories(folder);
  const std::string earlier(20000, 'e');
  const std::string contents(100000, 'n');
  // Starts a child that writes 100000 bytes over a file of 20000; `at_limit` decides what becomes
  // of it when it reaches 65536 bytes.
  const auto write_in_child = [&](zarvi::testing::AtFileSizeLimit at_limit, const fs::path& file) {
    std::ofstream(file, std::ios::binary) << earlier;
    return zarvi::testing::fork_with_file_size_limit(65536, at_limit, [&] {
      return run("write_text_file", json{{"path", file.native()}, {"contents", contents}}).kind == ReplyKind::Json ? 0 : 1;
    });
  };
  // Counts the names that start with a dot. The files the test itself names do not, so what is
  // counted is what writers left or still use.
  const auto temporaries = [&folder] {
    std::size_t count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().native().starts_with(".")) ++count;
    }
    return count;
  };
  const auto write_here = [&](const char* name) {
    return run("write_text_file", json{{"path", (folder / name).native()}, {"contents", "x"}}).kind;
  };
  auto killed = write_in_child(zarvi::testing::AtFileSizeLimit::Die, folder / "killed.json");
  ASSERT_TRUE(killed.has_value()) << killed.error();
  // A death by signal is expected as 128 plus the signal's number; SIGXFSZ is the signal the
  // kernel sends when a write goes past the file-size limit.
  EXPECT_EQ(killed->wait_exit(std::chrono::seconds(10)), 128 + SIGXFSZ);
  // The target still has its earlier content, because the unfinished content went to the temporary
  // file counted next.
  EXPECT_EQ(read_disk(folder / "killed.json"), earlier);
  EXPECT_EQ(temporaries(), 1u);
  // The write goes to another name than killed.json: the clearing belongs to the folder, not to
  // the file being written.
  ASSERT_EQ(write_here("next.txt"), ReplyKind::Json);
  EXPECT_EQ(temporaries(), 0u);

  auto live = write_in_child(zarvi::testing::AtFileSizeLimit::Hang, folder / "live.json");
  ASSERT_TRUE(live.has_value()) << live.error();
  // The child runs at its own pace. Without this wait the next write could come before there is a
  // temporary file to spare, and the test would show nothing.
  ASSERT_TRUE(zarvi::testing::wait_until([&] { return temporaries() == 1; }, std::chrono::seconds(10),
                                         "the live writer's temporary file"));
  ASSERT_EQ(write_here("next.txt"), ReplyKind::Json);
  // The count is still 1, so the write that just succeeded spared the file of the writer that
  // hangs.
  EXPECT_EQ(temporaries(), 1u);
  EXPECT_EQ(read_disk(folder / "live.json"), earlier);
  live->send_signal(SIGKILL);
  // The writer has to be gone before the next write, or its temporary file could still count as a
  // live one's.
  ASSERT_TRUE(live->wait_exit(std::chrono::seconds(10)).has_value());
  // This time write_file does the clearing, so both write commands are covered.
  ASSERT_EQ(run("write_file", Bytes{1}, {{"x-path", (folder / "next.bin").native()}}).kind, ReplyKind::Json);
  EXPECT_EQ(temporaries(), 0u);
}

TEST_F(FsCommandsTest, AWriteKeepsTheFilesPermissionBits) {
  const fs::path file = app_data_ / "pack-store" / "p.json";
  std::ofstream(file, std::ios::binary) << "earlier";
  // These bits are 0640, which differs from the 0600 of a private temporary file and from the 0644
  // a new file gets under the common umask 022, so bits that are not carried over would show.
  const fs::perms bits = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(file, bits);
  ASSERT_EQ(run("write_text_file", json{{"path", file.native()}, {"contents", "new"}}).kind, ReplyKind::Json);
  EXPECT_EQ(read_disk(file), "new");
  EXPECT_EQ(fs::status(file).permissions(), bits);
}

// An ordinary user's write (the test drops to an id of no account) gets what writing the file in
// place would give: a file the user may not write is refused and untouched; someone else's file
// keeps its owner, a file of two names stays one file. The superuser replaces a read-only file
// whole, keeping its owner and bits.
TEST_F(FsCommandsTest, AWriteKeepsWhatProtectsTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as users of no account";
  // If an account did have one of these ids, its rights could change the outcomes, so the test
  // stops here.
  ASSERT_TRUE(zarvi::testing::unused(zarvi::testing::kWriterId) && zarvi::testing::unused(zarvi::testing::kOtherUserId));
  const uid_t writer = zarvi::testing::kWriterId;
  const uid_t other = zarvi::testing::kOtherUserId;
  // The child that has dropped to the writer's id must be able to enter the folders and make files
  // in them; that leaves the file's own owner and mode to decide each case.
  zarvi::testing::give_to(root_, writer);
  const fs::path file = app_data_ / "saved-state" / "doc.json";
  const fs::path second_name = app_data_ / "saved-state" / "doc-2.json";
  const std::string refused = "cannot open " + file.native() + ": Permission denied";
  struct Case {
    const char* what;
    // Who runs the command; for 0 the test process runs it itself, without a fork.
    uid_t as;
    uid_t owner;
    mode_t mode;
    bool two_names;
    std::string error;  // empty: written
    bool same_file;     // the file written is the one that was there (same inode)
  };
  // An unchanged inode goes with a file that was refused or written in place. Only the last case
  // expects a new inode: there the write puts a new file under the name, which must then be given
  // the old owner and bits.
  const Case cases[] = {
      {"the writer's own read-only file", writer, writer, 0444, false, refused, true},
      {"another user's file that all may write", writer, other, 0666, false, "", true},
      {"another user's file that only they may write", writer, other, 0644, false, refused, true},
      {"a file of two names", writer, writer, 0644, true, "", true},
      {"the superuser's write over a read-only file of another user", 0, writer, 0444, false, "", false},
  };
  for (const Case& c : cases) {
    for (const std::string command : {"write_text_file", "write_file"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + command);
      // Both names are removed first, so that the owner, mode and links of an earlier round do not
      // carry over; removing a name that does not exist is no error.
      fs::remove(file);
      fs::remove(second_name);
      std::ofstream(file, std::ios::binary) << "earlier";
      ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
      if (c.two_names) fs::create_hard_link(file, second_name);
      struct stat before {};
      // Taken before the write, so that the inode can be compared with the one found under the
      // name afterwards.
      ASSERT_EQ(::stat(file.c_str(), &before), 0);

      // Runs in this process or in a child, so the result is an exit code: 0 when the reply is the
      // expected one.
      const auto write = [&] {
        Reply reply;
        if (command == "write_file") {
          reply = run("write_file", Bytes{'n', 'e', 'w'}, {{"x-path", file.native()}});
        } else {
          reply = run("write_text_file", json{{"path", file.native()}, {"contents", "new"}});
        }
        const bool as_expected = c.error.empty() ? reply.kind == ReplyKind::Json
                                                 : reply.kind == ReplyKind::Error && reply.text == c.error;
        // The child shares the test's standard error, so this is how an unexpected reply reaches
        // the test's output; the parent only learns the exit code.
        if (!as_expected) std::fprintf(stderr, "the reply: %s\n", reply.text.c_str());
        return as_expected ? 0 : 1;
      };
      if (c.as == 0) {
        EXPECT_EQ(write(), 0);
      } else {
        auto child = zarvi::testing::fork_as_user(c.as, write);
        ASSERT_TRUE(child.has_value()) << child.error();
        EXPECT_EQ(child->wait_exit(std::chrono::seconds(10)), 0);
      }
      // A refused write must leave the earlier content, not an emptied file.
      const std::string content = c.error.empty() ? "new" : "earlier";
      EXPECT_EQ(read_disk(file), content);
      // The second name shows the new content only if the write went into the shared file; a
      // replacement under the first name would leave "earlier" here.
      if (c.two_names) {
        EXPECT_EQ(read_disk(second_name), content);
      }
      struct stat after {};
      ASSERT_EQ(::stat(file.c_str(), &after), 0);
      EXPECT_EQ(after.st_uid, c.owner);
      // The mask leaves out the file type, which st_mode also holds, and keeps the permission,
      // set-id and sticky bits.
      EXPECT_EQ(after.st_mode & 07777, c.mode);
      EXPECT_EQ(after.st_ino == before.st_ino, c.same_file);
      // The test's own names are all that may be there: doc.json, and doc-2.json in the case of
      // two names.
      EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), c.two_names ? 2 : 1);
    }
  }
}

// Takes one folder through its life: made with its parents, listed, refused for removal while it
// has content, removed with everything in it, and then reported as absent.
TEST_F(FsCommandsTest, FoldersAreMadeListedAndRemoved) {
  const fs::path pack = app_data_ / "pack-store" / "p1";
  ASSERT_EQ(run("mkdir", json{{"path", (pack / "deep").native()}, {"recursive", true}}).kind, ReplyKind::Json);
  run("write_text_file", json{{"path", (pack / "b.txt").native()}, {"contents", "b"}});
  // The target is relative, so it is resolved from the link's own folder and leads to the b.txt
  // just written.
  fs::create_symlink("b.txt", pack / "a-link");

  const Reply listed = run("read_dir", json{{"path", pack.native()}});
  ASSERT_EQ(listed.kind, ReplyKind::Json) << listed.text;
  // JSON arrays are compared by position, so the entries have to come in order of name. The link
  // counts as a file because its target is one, and is marked as a link besides.
  EXPECT_EQ(json::parse(listed.text), json::parse(R"([
    {"name": "a-link", "isDirectory": false, "isFile": true, "isSymlink": true},
    {"name": "b.txt", "isDirectory": false, "isFile": true, "isSymlink": false},
    {"name": "deep", "isDirectory": true, "isFile": false, "isSymlink": false}])"));

  EXPECT_EQ(run("remove", json{{"path", pack.native()}}).kind, ReplyKind::Error);  // not empty
  ASSERT_EQ(run("remove", json{{"path", pack.native()}, {"recursive", true}}).kind, ReplyKind::Json);
  EXPECT_FALSE(fs::exists(pack));
  // A path that is in scope but gone gives a plain false, not an error.
  EXPECT_EQ(json::parse(run("exists", json{{"path", pack.native()}}).text), false);
}

TEST_F(FsCommandsTest, PathsOutsideTheScopeAreRefusedBeforeAnythingHappens) {
  // By its name this link lies in an allowed folder, but it leads out of it, which shows only when
  // links are resolved.
  fs::create_symlink(root_ / "outside", app_data_ / "saved-state" / "escape");
  const std::string traversal =
      "invalid args `path` for command `write_text_file`: cannot traverse directory, rewrite the path without "
      "the use of `../`";
  struct Case {
    std::string path;
    std::string error;  // empty: "forbidden path: " and the path
  };
  // "saved-state-evil" and "Zarvi2" begin with the text of an allowed folder's name, so whole path
  // components have to be compared, not leading characters. "saved-state/x" is refused as a
  // relative path, and ".." gets a message of its own.
  const Case cases[] = {
      {(app_data_ / "state.json").native(), ""},
      {(app_data_ / "saved-state-evil" / "x").native(), ""},
      {(download_ / "x.png").native(), ""},
      {(download_ / "Zarvi2" / "x.png").native(), ""},
      {(app_data_ / "saved-state" / "escape" / "x").native(), ""},
      {"saved-state/x", ""},
      {(app_data_ / "saved-state" / ".." / "x").native(), traversal},
  };
  for (const Case& c : cases) {
    const Reply reply = run("write_text_file", json{{"path", c.path}, {"contents", "x"}});
    EXPECT_EQ(reply.kind, ReplyKind::Error) << c.path;
    EXPECT_EQ(reply.text, c.error.empty() ? "forbidden path: " + c.path : c.error) << c.path;
  }
  // An error reply alone would not show that the check came first; these two look for a file made
  // in spite of it.
  EXPECT_TRUE(fs::is_empty(root_ / "outside"));
  EXPECT_FALSE(fs::exists(app_data_ / "state.json"));

  // write_file takes its path from a header instead of the JSON arguments, so the refusal is
  // checked for that way in as well.
  const Reply raw = run("write_file", Bytes{1}, {{"x-path", (download_ / "x.png").native()}});
  EXPECT_EQ(raw.text, "forbidden path: " + (download_ / "x.png").native());
}

// The first call asks about a folder that is not there yet, so the scope has to admit the path
// before it exists; mkdir then makes the folder itself, not only something below it.
TEST_F(FsCommandsTest, TheExportsFolderItselfIsInScope) {
  const std::string exports = (download_ / "Zarvi").native();
  EXPECT_EQ(json::parse(run("exists", json{{"path", exports}}).text), false);
  EXPECT_EQ(run("mkdir", json{{"path", exports}}).kind, ReplyKind::Json);
  EXPECT_EQ(json::parse(run("exists", json{{"path", exports}}).text), true);
}

// The scope is built while no variable is set, and building it must not fail for that. A command
// sent then gets the lookup's error, and the same scope works once the variables are there.
TEST_F(FsCommandsTest, TheUsersFoldersAreLookedUpWhenACommandNeedsThem) {
  static const context::AssetCatalogData catalog{};
  const context::Context context = context::app_context(context::AssetTable(catalog));
  std::map<std::string, std::string, std::less<>> env;  // no home and no XDG folders yet
  // The lookup holds a reference to `env`, not a copy, so entries added later are seen without
  // building a new scope.
  const auto scope = app::fs_path_scope_for(context, [&env](std::string_view name) -> std::optional<std::string> {
    const auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  });
  scope_.emplace(*scope);
  const std::string file = (app_data_ / "saved-state" / "state.json").native();

  const Reply refused = run("write_text_file", json{{"path", file}, {"contents", "x"}});
  EXPECT_EQ(refused.kind, ReplyKind::Error);
  // The reply names the failed lookup; "forbidden path" would wrongly suggest that the path had
  // been compared with known folders.
  EXPECT_EQ(refused.text, "app_data_dir: neither XDG_DATA_HOME nor HOME is set");

  // Only the environment changes between the two writes. The same arguments now succeed, so the
  // earlier failure was not remembered.
  env["XDG_DATA_HOME"] = (root_ / "data").native();
  env["HOME"] = root_.native();
  const Reply wrote = run("write_text_file", json{{"path", file}, {"contents", "x"}});
  ASSERT_EQ(wrote.kind, ReplyKind::Json) << wrote.text;
  EXPECT_EQ(read_disk(file), "x");
}

}  // namespace
}  // namespace zarvi::shell::plugins
