/*
 * Runs argument lists through desktop_handle_launch_args and checks which desktop events come out
 * and how often the window is asked to show. The fixture lays out two files, a folder and a
 * symlink in a scratch folder. Its launch helper passes one argument list to the shared event
 * queue and then drains it, so an Outcome describes a single launch. Beyond the events themselves,
 * the checks cover which delivered paths desktop_read_file accepts afterwards, and how relative
 * names depend on the working folder handed in with the launch.
 */
#include "desktop_integration/launch_args.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop_integration/desktop_read_file.h"
#include "support/scratch_folder.h"

namespace zarvi::desktop_integration {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  std::vector<DesktopEvent> events;
  int shown = 0;
};

class LaunchArgs : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = scratch_.write("a.pdf", "A");
    // The space in the name shows that an argument is kept whole as one path.
    b_ = scratch_.write("b b.pdf", "B");
    fs::create_directories(scratch_.path() / "folder");
    fs::create_symlink(a_, scratch_.path() / "link.pdf");
  }

  Outcome launch(const std::vector<std::string>& args, const fs::path& working_folder) {
    Outcome outcome;
    // The callback counts its calls, so a shown value of 1 means exactly once, even for a launch
    // that yields no event.
    desktop_handle_launch_args(events_, args, working_folder, [&] { ++outcome.shown; });
    outcome.events = events_.take_events();
    return outcome;
  }
  Outcome launch(const std::vector<std::string>& args) { return launch(args, scratch_.path()); }

  static DesktopEvent file(const fs::path& path) { return {"openFile", path.string(), std::nullopt}; }
  static DesktopEvent utility(const fs::path& path, const char* target) {
    return {"openUtilityFile", path.string(), target};
  }

  zarvi::testing::ScratchFolder scratch_;
  DesktopEvents events_;
  fs::path a_;
  fs::path b_;
};

TEST_F(LaunchArgs, TurnsArgumentsIntoEventsInTheirOrderAndAlwaysShowsTheWindow) {
  const std::string a = a_.string();
  const std::string b = b_.string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<DesktopEvent> events;
  };
  // The target applies to the files on both sides of it: {a, b, "--open-with=convert"} marks both
  // files with "convert". An argument that names neither a link, an existing file nor a known
  // option is dropped without an event.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"target before the files", {"--open-with=redact", a, b}, {utility(a_, "redact"), utility(b_, "redact")}},
      {"target after the files", {a, b, "--open-with=convert"}, {utility(a_, "convert"), utility(b_, "convert")}},
      {"first target wins", {"--open-with=convert", a, "--open-with=redact"}, {utility(a_, "convert")}},
      {"unknown target names none", {"--open-with=print", a}, {file(a_)}},
      {"link unchanged", {"zarvi://open?tool=qr&x=%20"}, {{"deepLink", "zarvi://open?tool=qr&x=%20", std::nullopt}}},
      {"upper-case scheme is a missing path", {"ZARVI://open"}, {}},
      {"folder, missing file, unknown option", {(scratch_.path() / "folder").string(), a + ".missing", "--verbose"}, {}},
      {"same file twice", {a, a}, {file(a_), file(a_)}},
      {"search provider start", {"--search-provider"}, {}},
      {"links resolved", {(scratch_.path() / "link.pdf").string()}, {file(a_)}},
      {"spelling resolved", {scratch_.path().string() + "//folder/../a.pdf"}, {file(a_)}},
      {"relative to the working folder", {"b b.pdf", "./a.pdf"}, {file(b_), file(a_)}},
      {"mixed", {"zarvi://x", a, "--open-with=strip-data"}, {{"deepLink", "zarvi://x", std::nullopt}, utility(a_, "strip-data")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one event queue, so an event left behind by one case would show up in the
    // next.
    const Outcome outcome = launch(c.args);
    EXPECT_EQ(outcome.events, c.events);
    EXPECT_EQ(outcome.shown, 1);
  }
}

TEST_F(LaunchArgs, AnnouncedFilesBecomeReadableAndLinksDoNot) {
  // The file already exists here and is still refused, so the later success comes from the launch
  // and not from the file being there.
  EXPECT_FALSE(desktop_read_file(events_, a_.string()));
  (void)launch({"--open-with=redact", a_.string(), b_.string(), "zarvi://open"});

  // launch has drained the events by now; the permission to read a path outlasts its event.
  EXPECT_EQ(desktop_read_file(events_, a_.string()), "A");
  EXPECT_EQ(desktop_read_file(events_, b_.string()), "B");
  EXPECT_EQ(desktop_read_file(events_, "zarvi://open").error(), "path was not delivered by the desktop");
}

TEST_F(LaunchArgs, RelativeFilesAreFoundInTheLaunchsOwnWorkingFolder) {
  // The second launch ran in "second"; this process's folder is somewhere else entirely.
  const fs::path first = scratch_.write("first/only-first.txt", "1");
  const fs::path second = scratch_.write("second/only-second.txt", "2");
  ASSERT_NE(fs::current_path(), first.parent_path());

  // "only-first.txt" exists in the sibling folder but not in the working folder given, so it
  // yields no event.
  EXPECT_EQ(launch({"only-second.txt", "only-first.txt"}, second.parent_path()).events,
            (std::vector<DesktopEvent>{file(second)}));
  // Without a known working folder a relative name means nothing; absolute paths still work.
  for (const fs::path& unknown : {fs::path(), fs::path("second")}) {
    const Outcome outcome = launch({"only-second.txt", first.string()}, unknown);
    EXPECT_EQ(outcome.events, (std::vector<DesktopEvent>{file(first)}));
    EXPECT_EQ(outcome.shown, 1);
  }
}

}  // namespace
}  // namespace zarvi::desktop_integration
