// A configured window whose web process ends: reloaded, unless it ended again soon after a reload.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "app/page_recovery.h"

namespace zarvi::app {
namespace {

using namespace std::chrono_literals;
using Step = PageRecovery::Step;

// The two lists run in parallel: `steps[i]` is the answer expected for the ending at `at[i]`.
struct Endings {
  const char* name;
  std::vector<std::chrono::milliseconds> at;  // since the first ending
  std::vector<Step> steps;
};

// The ten seconds count from the latest reload, not from the first ending: with endings at 0, 30
// and 31 s, the second reloads and the third, 1 s later, shows the stopped page. After that page
// even an ending at 600 s gets `Nothing`.
TEST(PageRecovery, ReloadsUnlessThePageEndsAgainWithinTenSecondsOfAReload) {
  const Endings cases[] = {
      {"once", {0ms}, {Step::Reload}},
      {"again just inside the grace", {0ms, 9999ms}, {Step::Reload, Step::ShowStoppedPage}},
      {"again at the grace's end", {0ms, 10000ms}, {Step::Reload, Step::Reload}},
      {"seldom", {0ms, 60s, 120s, 180s}, {Step::Reload, Step::Reload, Step::Reload, Step::Reload}},
      {"soon after a later reload", {0ms, 30s, 31s}, {Step::Reload, Step::Reload, Step::ShowStoppedPage}},
      {"after the stopped page",
       {0ms, 1s, 2s, 600s},
       {Step::Reload, Step::ShowStoppedPage, Step::Nothing, Step::Nothing}},
  };
  const auto start = std::chrono::steady_clock::now();
  for (const Endings& endings : cases) {
    SCOPED_TRACE(endings.name);
    // A new object for each case, since it remembers earlier endings.
    PageRecovery recovery;
    std::vector<Step> steps;
    for (const auto at : endings.at) steps.push_back(recovery.on_ended(start + at));
    EXPECT_EQ(steps, endings.steps);
  }
}

}  // namespace
}  // namespace zarvi::app
