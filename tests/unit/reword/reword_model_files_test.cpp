// The model folder on real files: what counts as staged, how a file is written (never half of one
// under its own name), and what clearing leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "reword/reword_clear.h"
#include "reword/reword_model_dir.h"
#include "reword/reword_probe.h"
#include "reword/reword_put_file.h"
#include "support/file_size_limit.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace zarvi::reword {
namespace {

namespace fs = std::filesystem;

// Every entry below `folder`, relative, so a test can say what exactly lies there.
std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> found;
  // Folders are entries of their own, so "onnx" is listed beside "onnx/model_q4.onnx". The
  // iterator throws when the folder does not exist, so callers need one that is there.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    found.insert(fs::relative(entry.path(), folder).string());
  }
  return found;
}

// Each test gets a fresh scratch folder. The members initialise in declaration order and each path
// is built from the one before, so the order must stay. The two paths are merely computed: a test
// that needs the folders has to make them.
class RewordModelFiles : public ::testing::Test {
 protected:
  testing::ScratchFolder scratch_{"reword-files"};
  const fs::path app_data_ = scratch_.path() / "app.zarvi.Desktop";
  const fs::path model_dir_ = *reword_model_dir(app_data_);
};

TEST_F(RewordModelFiles, ProbeNeedsAllSixNamesAndCountsAnythingThere) {
  enum class Kind { File, Empty, Folder, DanglingLink, Missing };
  struct Case {
    const char* what;
    std::vector<Kind> kinds;  // one per name of kRewordModelFiles, in list order
    bool expected;
  };
  using enum Kind;
  // The probe asks whether something exists under each name, not what it is, so a folder or an
  // empty file counts. A link is followed to its target, so one that leads nowhere counts as
  // missing.
  const Case cases[] = {
      {"all six files", {File, File, File, File, File, File}, true},
      {"the model missing", {File, File, File, File, File, Missing}, false},
      {"config.json missing", {Missing, File, File, File, File, File}, false},
      {"a folder named config.json and an empty tokenizer.json", {Folder, File, File, Empty, File, File}, true},
      {"a link to nothing", {File, File, File, DanglingLink, File, File}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Entries of the case before would otherwise fill the names this case leaves out.
    fs::remove_all(app_data_);
    for (std::size_t i = 0; i < kRewordModelFiles.size(); ++i) {
      const fs::path path = model_dir_ / kRewordModelFiles[i];
      // Parents are made for a Missing entry too, so the probe fails on the file itself and not on
      // an absent onnx folder.
      fs::create_directories(path.parent_path());
      switch (c.kinds[i]) {
        case File: scratch_.write(path, "{}"); break;
        case Empty: scratch_.write(path, ""); break;
        case Folder: fs::create_directory(path); break;
        case DanglingLink: fs::create_symlink(model_dir_ / "nowhere", path); break;
        case Missing: break;
      }
    }
    EXPECT_EQ(reword_probe(model_dir_), c.expected);
  }
}

TEST_F(RewordModelFiles, ProbeOfNothingCreatesNothing) {
  EXPECT_FALSE(reword_probe(model_dir_));
  EXPECT_TRUE(entries(scratch_.path()).empty());
}

TEST_F(RewordModelFiles, WriteCreatesTheFoldersAndReplacesAnEarlierFile) {
  ASSERT_TRUE(reword_write_model_file(model_dir_, "onnx/model_q4.onnx", "first").has_value());
  // The second write must succeed over an existing file, and the exact listing below shows that no
  // temporary file is left beside the result.
  ASSERT_TRUE(reword_write_model_file(model_dir_, "onnx/model_q4.onnx", "second").has_value());
  ASSERT_TRUE(reword_write_model_file(model_dir_, "config.json", "").has_value());
  EXPECT_EQ(testing::ScratchFolder::read(model_dir_ / "onnx/model_q4.onnx"), "second");
  EXPECT_EQ(fs::file_size(model_dir_ / "config.json"), 0U);
  EXPECT_EQ(entries(model_dir_), (std::set<std::string>{"config.json", "onnx", "onnx/model_q4.onnx"}));
}

TEST_F(RewordModelFiles, WriteRefusesANameOutsideTheList) {
  // Joined to the model folder, this name would climb to "models/escape.json". The empty scratch
  // folder shows that the name is refused before any folder is made.
  const Result<void> written = reword_write_model_file(model_dir_, "../../escape.json", "x");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "not a reword model file: ../../escape.json");
  EXPECT_TRUE(entries(scratch_.path()).empty());
}

TEST_F(RewordModelFiles, FailuresNameTheOperationAndLeaveNoTemporaryFile) {
  // A file where the "models" folder should be: the folders cannot be made.
  scratch_.write(app_data_ / "models", "not a folder");
  Result<void> written = reword_write_model_file(model_dir_, "config.json", "{}");
  ASSERT_FALSE(written.has_value());
  // The message names the folder that was asked for, not the "models" file that stood in the way.
  EXPECT_EQ(written.error(), "mkdir " + model_dir_.string() + ": Not a directory");

  // A folder where the file should go: the bytes are written, the rename over it fails.
  fs::remove(app_data_ / "models");
  fs::create_directories(model_dir_ / "tokenizer.json");
  written = reword_write_model_file(model_dir_, "tokenizer.json", "{\"model\":{}}");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "write " + (model_dir_ / "tokenizer.json").string() + ": Is a directory");
  // The listing holds just the blocking folder, so the temporary file was removed after the failed
  // rename.
  EXPECT_EQ(entries(model_dir_), std::set<std::string>{"tokenizer.json"});
}

TEST_F(RewordModelFiles, StagingRemovesWhatKilledStagingsLeftAndKeepsALiveOnesFile) {
  // The sizes lie on either side of the children's limit of 65536 bytes: 20000 fits, while 100000
  // hits the limit partway through the write, before the file can take its final name.
  const std::string earlier(20000, 'e');
  const std::string model(100000, 'm');
  ASSERT_TRUE(reword_write_model_file(model_dir_, "onnx/model_q4.onnx", earlier).has_value());
  ASSERT_TRUE(reword_write_model_file(model_dir_, "tokenizer.json", earlier).has_value());
  const auto stage_in_child = [&](testing::AtFileSizeLimit at_limit, std::string_view name) {
    return testing::fork_with_file_size_limit(65536, at_limit, [&] {
      return reword_write_model_file(model_dir_, name, model).has_value() ? 0 : 1;
    });
  };
  auto killed = stage_in_child(testing::AtFileSizeLimit::Die, "onnx/model_q4.onnx");
  ASSERT_TRUE(killed.has_value()) << killed.error();
  // A child ended by the signal reports 128 plus its number, which tells it apart from the 1 of a
  // write that failed and returned.
  EXPECT_EQ(killed->wait_exit(std::chrono::seconds(10)), 128 + SIGXFSZ);
  // Left by a staging that held no lock on its file.
  scratch_.write(model_dir_ / "onnx" / ".model_q4.onnx.MZ5b8M", "an earlier kill");
  // Temporary files are recognised by the leading dot of their last path component, so those
  // inside onnx are found as well.
  const auto hidden = [this] {
    std::set<std::string> found;
    for (const std::string& entry : entries(model_dir_)) {
      if (fs::path(entry).filename().native().starts_with(".")) found.insert(entry);
    }
    return found;
  };
  // One file comes from the killed child, the other was planted by hand.
  EXPECT_EQ(hidden().size(), 2u);
  // Writing config.json in the model folder also sweeps the onnx folder below it, so leftovers
  // need not belong to the file being staged.
  ASSERT_TRUE(reword_write_model_file(model_dir_, "config.json", "{}").has_value());
  EXPECT_EQ(hidden(), std::set<std::string>{});
  EXPECT_EQ(scratch_.read(model_dir_ / "onnx" / "model_q4.onnx"), earlier);

  auto live = stage_in_child(testing::AtFileSizeLimit::Hang, "tokenizer.json");
  ASSERT_TRUE(live.has_value()) << live.error();
  // The child runs alongside the test, so its temporary file has to appear before the next write
  // can prove that it is spared.
  ASSERT_TRUE(testing::wait_until([&] { return hidden().size() == 1; }, std::chrono::seconds(10),
                                  "the live staging's temporary file"));
  const std::set<std::string> live_file = hidden();
  ASSERT_TRUE(reword_write_model_file(model_dir_, "config.json", "{}").has_value());
  EXPECT_EQ(hidden(), live_file);
  // SIGKILL cannot be caught, so the child has no chance to clean up. Waiting for its exit before
  // the next write makes sure that its file now belongs to a dead process.
  live->send_signal(SIGKILL);
  ASSERT_TRUE(live->wait_exit(std::chrono::seconds(10)).has_value());
  ASSERT_TRUE(reword_write_model_file(model_dir_, "config.json", "{}").has_value());
  EXPECT_EQ(hidden(), std::set<std::string>{});
  EXPECT_EQ(scratch_.read(model_dir_ / "tokenizer.json"), earlier);
}

TEST_F(RewordModelFiles, ClearRemovesTheModelAndOnlyEmptyFoldersAbove) {
  struct Case {
    const char* what;
    std::vector<std::string> extra;  // files besides the model, relative to the application data
    std::set<std::string> left;      // what stays under the application data
  };
  // Clearing climbs from the model folder and stops at the first folder that still holds
  // something. With models/other present, models/reword goes and models stays; with
  // models/reword/next present, both stay.
  const Case cases[] = {
      {"the model alone", {}, {}},
      {"another model beside it", {"models/other/a.bin"}, {"models", "models/other", "models/other/a.bin"}},
      {"another reword model", {"models/reword/next/a.bin"},
       {"models", "models/reword", "models/reword/next", "models/reword/next/a.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(app_data_);
    fs::create_directories(app_data_);
    // All six files are written, so the failing probe after the removal is due to the clearing.
    for (const std::string_view name : kRewordModelFiles) scratch_.write(model_dir_ / name, "x");
    for (const std::string& extra : c.extra) scratch_.write(app_data_ / extra, "x");
    ASSERT_TRUE(reword_remove_model_dir(model_dir_).has_value());
    EXPECT_FALSE(reword_probe(model_dir_));
    // Listing the application data folder would throw if clearing had removed it, so this also
    // checks that it stays.
    EXPECT_EQ(entries(app_data_), c.left);
  }
  // With nothing there at all, clearing is no error and the application data stays.
  fs::remove_all(app_data_ / "models");
  EXPECT_TRUE(reword_remove_model_dir(model_dir_).has_value());
  EXPECT_TRUE(fs::is_directory(app_data_));
}

}  // namespace
}  // namespace zarvi::reword
