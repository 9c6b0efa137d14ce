/*
 * Follows the small JSON file that announces a running server through its life: layout, location,
 * writing and removal. The writing and removal tests work on real files below a scratch folder,
 * since permissions, leftover files and system error texts are part of what is checked. The pid
 * and token written into the file are also what removal compares, so a server deletes the file
 * only while it still describes that server.
 */
#include "automation/render/endpoint_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/planted_fifo.h"
#include "support/scratch_folder.h"

namespace zarvi::automation::render {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

const std::string kToken = "00ff00ff00ff00ff00ff00ff00ff00ff";

class RenderEndpointFile : public ::testing::Test {
 protected:
  // Gives the root a known mode whatever the umask was, so that a later check can tell whether
  // writing below it changed an existing folder.
  void SetUp() override { ::chmod(root_.c_str(), 0755); }

  const zarvi::testing::ScratchFolder scratch_{"render-endpoint"};
  // Must stay declared after scratch_, because members are initialised in declaration order.
  const fs::path root_ = scratch_.path();
};

TEST_F(RenderEndpointFile, HasItsExactLayout) {
  auto text = endpoint_json(4242, 50123, kToken, "1.1.0");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            "  \"pid\": 4242,\n"
            "  \"port\": 50123,\n"
            "  \"token\": \"00ff00ff00ff00ff00ff00ff00ff00ff\",\n"
            "  \"version\": \"1.1.0\"\n"
            "}");
  // The version is escaped as a JSON string: a quote and a backslash in it come out as \" and \\.
  EXPECT_EQ(endpoint_json(1, 2, "t", "v\"\\").value(),
            "{\n  \"pid\": 1,\n  \"port\": 2,\n  \"token\": \"t\",\n  \"version\": \"v\\\"\\\\\"\n}");
}

TEST_F(RenderEndpointFile, LivesInTheApplicationDataFolder) {
  EXPECT_EQ(endpoint_path(fs::path("/data/app.zarvi.Desktop")).value(),
            fs::path("/data/app.zarvi.Desktop/render.json"));
  // A failed folder lookup is handed in as the argument; its message must survive behind the
  // prefix.
  auto missing = endpoint_path(Result<fs::path>(fail("HOME is not set")));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "no app data directory: HOME is not set");
}

TEST_F(RenderEndpointFile, IsWrittenPrivatelyAndWhole) {
  const fs::path folder = root_ / "share" / "app.zarvi.Desktop";
  const fs::path path = folder / "render.json";
  ASSERT_TRUE(write_endpoint_file(path, 8080, kToken, "1.1.0"));

  // The writer is given no pid, so the expected text uses that of the test process.
  EXPECT_EQ(read_file(path), endpoint_json(static_cast<std::uint32_t>(::getpid()), 8080, kToken, "1.1.0").value());
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(root_ / "share"), 0700u);
  EXPECT_EQ(mode_of(root_), 0755u) << "a folder that existed keeps its mode";

  // A file left by an earlier server is replaced, and no temporary file stays behind.
  write_file(path, "stale");
  ::chmod(path.c_str(), 0644);
  // The file being replaced was 0644; the new one must not inherit that.
  ASSERT_TRUE(write_endpoint_file(path, 9090, kToken, "1.1.0"));
  EXPECT_NE(read_file(path).find("\"port\": 9090"), std::string::npos);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(RenderEndpointFile, ReportsWhereWritingFailed) {
  write_file(root_ / "plain-file", "");
  // A regular file stands where a parent folder is needed, so creating the folder fails before
  // anything is written.
  const fs::path under_file = root_ / "plain-file" / "app" / "render.json";
  auto created = write_endpoint_file(under_file, 1, kToken, "1.1.0");
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "could not create " + (root_ / "plain-file" / "app").string() + ": Not a directory");

  const fs::path is_folder = root_ / "render.json";
  // Here the target itself is a folder, so the failure comes at the writing stage. The two entries
  // counted afterwards are plain-file and this folder.
  fs::create_directories(is_folder / "inside");
  auto written = write_endpoint_file(is_folder, 1, kToken, "1.1.0");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "could not write " + is_folder.string() + ": Is a directory");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2) << "no temporary file left";
}

TEST_F(RenderEndpointFile, IsRemovedOnlyWhileItNamesThisServer) {
  const fs::path path = root_ / "render.json";
  const std::uint32_t pid = 4242;
  struct Case {
    std::string content;
    bool removed;
  };
  // Pid and token must both match, and the pid must be a JSON number: "4242" in quotes does not
  // count as 4242. Unreadable or empty content leaves the file in place.
  const Case cases[] = {
      {endpoint_json(pid, 1, kToken, "1.1.0").value(), true},
      {endpoint_json(pid + 1, 1, kToken, "1.1.0").value(), false},
      {endpoint_json(pid, 1, "11ff00ff00ff00ff00ff00ff00ff00ff", "1.1.0").value(), false},
      {R"({"pid":"4242","token":"00ff00ff00ff00ff00ff00ff00ff00ff"})", false},
      {R"({"token":"00ff00ff00ff00ff00ff00ff00ff00ff"})", false},
      {"not json", false},
      {"", false},
  };
  for (const Case& c : cases) {
    write_file(path, c.content);
    EXPECT_EQ(remove_endpoint_file_if_ours(path, pid, kToken), c.removed) << c.content;
    EXPECT_EQ(fs::exists(path), !c.removed) << c.content;
  }
  fs::remove(path);
  EXPECT_FALSE(remove_endpoint_file_if_ours(path, pid, kToken));

  // Read as the server exits: a FIFO in the file's place neither holds the exit nor is removed.
  zarvi::testing::plant_fifo(path);
  // Starts as true so that the later check fails unless the call really ran and returned false.
  bool removed = true;
  ASSERT_TRUE(zarvi::testing::returns_without_waiting(path, [&] { removed = remove_endpoint_file_if_ours(path, pid, kToken); }))
      << "the exit waited on the FIFO";
  EXPECT_FALSE(removed);
  EXPECT_TRUE(fs::is_fifo(path));
}

}  // namespace
}  // namespace zarvi::automation::render
