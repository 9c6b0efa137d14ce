// The tools export against real folders: what it selects and writes, the versioned content root
// with its staging folder, and several processes exporting the same version at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "context/export_tools.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "unit/context/asset_test_folder.h"

namespace zarvi::context {
namespace {

namespace fs = std::filesystem;
using context::testing::build_folder;
using context::testing::BuiltCatalog;
using zarvi::testing::ScratchFolder;

// Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened reads
// as an empty string, so a missing file and an empty one look alike here.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Relative path → content of every regular file below `root`.
std::map<std::string, std::string> files_below(const fs::path& root) {
  std::map<std::string, std::string> files;
  // The recursive iterator would throw on a missing root; an empty map lets a caller compare
  // against "nothing written".
  if (!fs::exists(root)) return files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    // Folders are not recorded, so an empty folder goes unnoticed by comparisons of these maps.
    if (item.is_regular_file()) files[item.path().lexically_relative(root).generic_string()] = read_file(item.path());
  }
  return files;
}

// Looks at the direct children of `parent`. A missing parent gives an empty set, so an empty
// result means no staging folder remains, not that one was ever made.
std::set<std::string> staging_folders(const fs::path& parent) {
  std::set<std::string> names;
  if (!fs::exists(parent)) return names;
  for (const auto& item : fs::directory_iterator(parent)) {
    const std::string name = item.path().filename().string();
    if (name.starts_with(".staging-")) names.insert(name);
  }
  return names;
}

// The files an export of the built frontend must hold, read from the frontend folder itself.
std::map<std::string, std::string> expected_tool_files() {
  std::map<std::string, std::string> expected;
  for (const auto& [relative, content] : files_below(ZARVI_FRONTEND_DIR)) {
    // Images in these two catalog folders are not exported: "catalog/tools/index.json" stays in
    // the map, while "catalog/og/qr-code.png" and "index.html" are left out.
    const bool image = relative.starts_with("catalog/og/") || relative.starts_with("catalog/previews/");
    if ((relative.starts_with("tools/") || relative.starts_with("catalog/")) && !image) expected[relative] = content;
  }
  return expected;
}

// Three of these five files are exported: the two under tools/ and catalog/tools/index.json. The
// page at the top and the og image are there to be left out, which is why later tests expect a
// count of 3.
const std::map<std::string, std::string> kSmallFrontend = {
    {"index.html", "<p>app</p>"},
    {"tools/qr-code/tool.json", "{\"id\":\"qr-code\"}"},
    {"tools/qr-code/hooks.js", "export {}"},
    {"catalog/tools/index.json", "{\"tools\":[{\"id\":\"qr-code\"}]}"},
    {"catalog/og/qr-code.png", "png"},
};

TEST(ToolsExport, WritesExactlyTheToolAndCatalogFilesOfTheBuild) {
  const context::AssetTable table = context::embedded_asset_table();
  ScratchFolder out("export");
  // Neither "a" nor "b" exists yet, so the export has to create the whole chain of folders.
  const auto totals = write_tool_entries(table, out.path() / "a" / "b");
  ASSERT_TRUE(totals.has_value()) << totals.error();

  const auto expected = expected_tool_files();
  // Without this check an empty frontend folder would make the comparison below pass with nothing
  // exported.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(files_below(out.path() / "a" / "b"), expected);
  std::uint64_t bytes = 0;
  // The expected total sums the sizes of the source files, so the reported bytes must count the
  // content as written out, not its size inside the embedded table.
  for (const auto& [relative, content] : expected) bytes += content.size();
  EXPECT_EQ(totals->files, expected.size());
  EXPECT_EQ(totals->bytes, bytes);
  EXPECT_TRUE(fs::is_regular_file(out.path() / "a" / "b" / "catalog/fonts/.gitkeep"));
}

TEST(ToolsExport, RewritesFilesOfTheSameNameAndKeepsOthers) {
  const BuiltCatalog built = build_folder(kSmallFrontend);
  ScratchFolder out("export-again");
  // The old text has 37 characters and the new one 16, so a write that did not truncate would
  // leave a tail that the comparison catches.
  out.write("tools/qr-code/tool.json", "stale and longer than the new content");
  out.write("tools/qr-code/mine.txt", "mine");
  out.write("notes.txt", "notes");
  ASSERT_TRUE(write_tool_entries(built.table(), out.path()).has_value());
  EXPECT_EQ(files_below(out.path()), (std::map<std::string, std::string>{
                                         {"catalog/tools/index.json", "{\"tools\":[{\"id\":\"qr-code\"}]}"},
                                         {"notes.txt", "notes"},
                                         {"tools/qr-code/hooks.js", "export {}"},
                                         {"tools/qr-code/mine.txt", "mine"},
                                         {"tools/qr-code/tool.json", "{\"id\":\"qr-code\"}"},
                                     }));
}

TEST(ToolsExport, StopsAtTheFirstWriteFailure) {
  const BuiltCatalog built = build_folder(kSmallFrontend);
  ScratchFolder out("export-blocked");
  // A regular file named "tools" makes it impossible to create tools/qr-code, which forces a write
  // failure without depending on permissions.
  out.write("tools", "a file where a folder belongs");
  const auto totals = write_tool_entries(built.table(), out.path());
  ASSERT_FALSE(totals.has_value());
  EXPECT_NE(totals.error().find((out.path() / "tools").string()), std::string::npos) << totals.error();
}

// catalog/tools/index.json is the marker of a complete export, and place_content_root reuses a
// folder on its strength. An old marker must therefore be gone after a failed run, or a
// half-written folder would pass for a finished one.
TEST(ToolsExport, AnExportCutShortLeavesNoMarkerEvenWhereOneWasBefore) {
  const BuiltCatalog built = build_folder(kSmallFrontend);
  ScratchFolder out("export-cut-short");
  out.write("catalog/tools/index.json", "from an earlier complete export");
  out.write("tools", "a file where a folder belongs");
  ASSERT_FALSE(write_tool_entries(built.table(), out.path()).has_value());
  EXPECT_FALSE(fs::exists(out.path() / "catalog/tools/index.json"));

  // With the obstacle gone, the same folder can be exported into again and gets its marker back.
  fs::remove(out.path() / "tools");
  ASSERT_TRUE(write_tool_entries(built.table(), out.path()).has_value());
  EXPECT_EQ(read_file(out.path() / "catalog/tools/index.json"), "{\"tools\":[{\"id\":\"qr-code\"}]}");
}

TEST(ToolsExport, ADamagedEntryEndsTheExportInsteadOfBeingSkipped) {
  BuiltCatalog built = build_folder(kSmallFrontend);
  // The model keeps the asset paths in one string, and an entry points to its own by offset and
  // length. Shortening the stored body of one entry makes its decoding fail while the rest stays
  // intact.
  for (auto& entry : built.model->entries) {
    if (std::string_view(built.model->keys).substr(entry.key_offset, entry.key_length) == "/tools/qr-code/hooks.js") {
      entry.body_length = 1;  // cut short
    }
  }
  // The view is built again from the changed model before table() is used below.
  built.view = std::make_unique<catalog_gen::CatalogView>(*built.model);

  ScratchFolder out("export-damaged");
  const auto totals = write_tool_entries(built.table(), out.path() / "folder");
  ASSERT_FALSE(totals.has_value());
  // The message names the asset by its key, which starts with a slash, unlike the relative paths
  // on disk.
  EXPECT_EQ(totals.error(), "could not decode the embedded asset /tools/qr-code/hooks.js");

  const fs::path root = out.path() / "app" / "root" / "1.1.0";
  const auto placed = place_content_root(built.table(), root);
  ASSERT_FALSE(placed.has_value());
  EXPECT_EQ(placed.error(), "could not decode the embedded asset /tools/qr-code/hooks.js");
  // The failure must not leave a version folder behind, since the content goes through a staging
  // folder first; that one has to be removed too.
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(staging_folders(root.parent_path()), std::set<std::string>{});
}

TEST(ToolsExportToFolder, ReportsAndFailsWhenTheCatalogHasNoMarker) {
  // Here tools/a/tool.json is exported and index.html is not, so one file is written although the
  // marker is absent.
  const BuiltCatalog built = build_folder({{"tools/a/tool.json", "{}"}, {"index.html", "x"}});
  ScratchFolder out("export-nomarker");
  ::testing::internal::CaptureStderr();
  const int code = export_tools_to_folder(built.table(), out.path().string());
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The file was written, yet the result is a failure, because a folder without the marker does
  // not count as complete. The two bytes of "{}" round to 0.0 MB in the message.
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, "\rzarvi: wrote 1 files (0.0 MB) to " + out.path().string() +
                     "\nzarvi: catalog/tools/index.json is missing - this build embeds no catalog\n");
}

TEST(ContentRoot, IsWrittenThroughStagingOnceAndThenReused) {
  const BuiltCatalog built = build_folder(kSmallFrontend);
  ScratchFolder data("content-root");
  const fs::path root = data.path() / "root" / "1.1.0";
  // A leftover of an earlier process that had our id goes first.
  data.write("root/.staging-" + std::to_string(::getpid()) + "/tools/old.txt", "old");
  // This staging folder carries a different process id. It has to survive, since its owner could
  // still be writing into it.
  data.write("root/.staging-999999999/keep.txt", "someone else's");

  const auto placed = place_content_root(built.table(), root);
  ASSERT_TRUE(placed.has_value()) << placed.error();
  // The result has two layers: the outer one carries an error, the inner one is empty when the
  // catalog has no marker. Here both are filled.
  EXPECT_EQ(*placed, std::optional<fs::path>(root));
  // The three files are the exported ones; tools/old.txt from the cleared staging folder must not
  // have slipped in.
  EXPECT_EQ(files_below(root).size(), 3u);
  EXPECT_EQ(staging_folders(root.parent_path()), std::set<std::string>{".staging-999999999"});

  // Once the marker is there nothing is written again, whatever became of the other files.
  fs::remove(root / "tools/qr-code/hooks.js");
  const auto again = place_content_root(built.table(), root);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, std::optional<fs::path>(root));
  // The removed file stays away, which shows that the second call checked the marker and not the
  // folder's full content.
  EXPECT_FALSE(fs::exists(root / "tools/qr-code/hooks.js"));
}

TEST(ContentRoot, AnIncompleteVersionFolderThatCannotBeReplacedIsAnError) {
  const BuiltCatalog built = build_folder(kSmallFrontend);
  ScratchFolder data("content-root-blocked");
  const fs::path root = data.path() / "root" / "1.1.0";
  // The version folder exists and is not empty but has no marker, so it cannot be reused. It is
  // not cleared to make room either: the call ends with an error.
  data.write("root/1.1.0/tools/half.txt", "left by an interrupted export");
  const auto placed = place_content_root(built.table(), root);
  ASSERT_FALSE(placed.has_value());
  EXPECT_EQ(placed.error(), "could not put the exported content root in place at " + root.string());
  // The new content had been staged before it could not be put in place, so the staging folder
  // must be cleaned up on this road as well.
  EXPECT_EQ(staging_folders(root.parent_path()), std::set<std::string>{});
}

TEST(ContentRoot, ACatalogWithoutMarkerGivesNoRoot) {
  const BuiltCatalog built = build_folder({{"tools/a/tool.json", "{}"}});
  ScratchFolder data("content-root-nomarker");
  const fs::path root = data.path() / "root" / "1.1.0";
  const auto placed = place_content_root(built.table(), root);
  ASSERT_TRUE(placed.has_value()) << placed.error();
  // A catalog without marker is no error: the outer result succeeds and the inner path is empty.
  EXPECT_FALSE(placed->has_value());
}

TEST(ContentRoot, ProcessesExportingTogetherLeaveOneCompleteRootAndNoStaging) {
  const BuiltCatalog built = build_folder(kSmallFrontend);
  ScratchFolder data("content-root-race");
  const fs::path root = data.path() / "root" / "1.1.0";

  // Each child is a process of its own (its own staging name); a pipe releases them together.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<zarvi::testing::ChildProcess> children;
  for (int i = 0; i < 6; ++i) {
    // The child closes its inherited write end before reading. While any copy of that end stays
    // open the read keeps blocking, so a child that held on to its own copy would wait for itself.
    auto child = zarvi::testing::ChildProcess::fork_running([&] {
      ::close(gate[1]);
      char byte;
      (void)!::read(gate[0], &byte, 1);
      const auto placed = place_content_root(built.table(), root);
      // A child reports through its exit code, because a failed expectation inside it would not
      // reach the parent's test result. A process that loses the race must still return the
      // finished root, so all six are expected to give 0.
      return placed.has_value() && *placed == std::optional<fs::path>(root) ? 0 : 1;
    });
    ASSERT_TRUE(child.has_value()) << child.error();
    children.push_back(std::move(*child));
  }
  ::close(gate[0]);
  ::close(gate[1]);  // every child's read returns at once
  for (zarvi::testing::ChildProcess& child : children) {
    EXPECT_EQ(child.wait_exit(std::chrono::seconds(120)), 0);
  }
  // Whichever process came first, the root holds the three files of one export.
  EXPECT_EQ(files_below(root).size(), 3u);
  EXPECT_TRUE(fs::is_regular_file(root / "catalog/tools/index.json"));
  EXPECT_EQ(staging_folders(root.parent_path()), std::set<std::string>{});
}

TEST(ExportBundledTools, GivesNothingSilentlyWithoutAnApplicationDataFolder) {
  context::Context context = context::app_context(context::embedded_asset_table());
  ::testing::internal::CaptureStderr();
  // The lookup answers no name at all, so there is no data folder to derive a root from. That case
  // must be silent, unlike a failed write.
  const auto root = export_bundled_tools(context, [](std::string_view) { return std::optional<std::string>(); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(root.has_value());
}

TEST(ExportBundledTools, ReportsAFailureWithTheRootAndGivesNothing) {
  context::Context context = context::app_context(context::embedded_asset_table());
  ScratchFolder data("bundled-blocked");
  // The path component "root" is a file, so the version folder below it cannot be created.
  data.write("app.zarvi.Desktop/root", "a file where the folder belongs");
  const auto env = [&](std::string_view name) {
    return name == "XDG_DATA_HOME" ? std::optional<std::string>(data.path().string()) : std::nullopt;
  };
  ::testing::internal::CaptureStderr();
  const auto root = export_bundled_tools(context, env);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(root.has_value());
  const std::string expected_root = (data.path() / "app.zarvi.Desktop/root/1.1.0").string();
  // The reason after the colon is left open; the prefix and the closing line break are what is
  // fixed.
  EXPECT_TRUE(err.starts_with("zarvi: could not write the bundled tools to " + expected_root + ": ")) << err;
  EXPECT_TRUE(err.ends_with("\n"));
}

TEST(ExportBundledTools, PutsTheVersionedRootUnderTheDataFolder) {
  context::Context context = context::app_context(context::embedded_asset_table());
  ScratchFolder data("bundled");
  const auto env = [&](std::string_view name) {
    return name == "XDG_DATA_HOME" ? std::optional<std::string>(data.path().string()) : std::nullopt;
  };
  const auto root = export_bundled_tools(context, env);
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(*root, data.path() / "app.zarvi.Desktop" / "root" / "1.1.0");
  // The comparison covers names and contents, so a surplus file in the root fails it just like a
  // missing one.
  EXPECT_EQ(files_below(*root), expected_tool_files());
}

}  // namespace
}  // namespace zarvi::context
