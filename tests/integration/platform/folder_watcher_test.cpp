// The folder watcher's first watch on a real folder: a file that arrives between the moment the
// watch is on and the moment the folder is listed is both listed and seen by its events, and is
// reported exactly once; what was there before the watch is not reported.
#include "platform/folder_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace zarvi::platform {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

TEST(FolderWatcherFirstWatch, AFileArrivingBetweenTheWatchAndTheListingIsReportedOnce) {
  struct Case {
    const char* what;
    std::function<void(zarvi::testing::ScratchFolder& scratch, const fs::path& folder)> arrive;
  };
  const Case cases[] = {
      {"written", [](zarvi::testing::ScratchFolder& scratch, const fs::path&) { scratch.write("hot/gap.txt", "gap"); }},
      {"moved in",
       [](zarvi::testing::ScratchFolder& scratch, const fs::path& folder) {
         fs::rename(scratch.write("outside/gap.txt", "gap"), folder / "gap.txt");
       }},
      {"linked",
       [](zarvi::testing::ScratchFolder& scratch, const fs::path& folder) {
         fs::create_hard_link(scratch.write("outside/gap.txt", "gap"), folder / "gap.txt");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zarvi::testing::ScratchFolder scratch{"folder-watcher"};
    const fs::path folder = scratch.path() / "hot";
    scratch.write("hot/before.txt", "there before the watch");
    fs::create_directories(scratch.path() / "outside");

    std::mutex mutex;
    Names reported;
    auto watcher = FolderWatcher::start(
        folder,
        [&](const fs::path& file, FileIdentity) {
          const std::lock_guard lock(mutex);
          reported.push_back(file.filename().string());
        },
        {.watch_added = [&] { c.arrive(scratch, folder); }});
    ASSERT_TRUE(watcher.has_value()) << watcher.error();

    // A file moved in is reported at once, after whatever came before it.
    fs::rename(scratch.write("outside/marker.txt", "marker"), folder / "marker.txt");
    const bool marked = zarvi::testing::wait_until(
        [&] {
          const std::lock_guard lock(mutex);
          return !reported.empty() && reported.back() == "marker.txt";
        },
        std::chrono::seconds(60), "the marker reported", std::chrono::milliseconds(10));
    EXPECT_TRUE(marked);
    const std::lock_guard lock(mutex);
    EXPECT_EQ(reported, (Names{"gap.txt", "marker.txt"}));
  }
}

}  // namespace
}  // namespace zarvi::platform
