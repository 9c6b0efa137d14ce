// Cold capture latency: one capture_png_blocking with an empty session and a profile folder without
// the sign-in marker (so a fresh headless browser per capture) of a small page on 127.0.0.1, against
// capture_reference.py doing the same work with a bare DevTools script on the same browser binary.
// Run inside the test network, since the browser reaches for update servers otherwise:
//   python3 tests/netns/netns_run.py -- build/default/bench/capture_bench [rounds]
// Each round runs ours and the reference back to back (which one first alternates), then ours again
// step by step for the phase figures; medians of each are printed with the ratio.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "capture/capture_browser.h"
#include "capture/capture_geometry.h"
#include "capture/capture_pipeline.h"
#include "capture/capture_session.h"
#include "base/unique_fd.h"
#include "capture/devtools/browser_discovery.h"
#include "support/child_process.h"
#include "support/page_server.h"
#include "support/scratch_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace capture = zarvi::capture;

constexpr std::uint32_t kWidth = 1280;
constexpr auto kReferenceTimeout = 120s;

// The phases both sides report, in order: the browser started and answering, the tab made,
// attached and its events on, the page loaded, measured and its screenshot taken, the browser
// asked to close until its main process exited, and what follows until the capture returns.
// NOTE: the reference's first answer is Target.createTarget, ours Browser.getVersion: the
// target's creation falls in its "launch" and in our "tab"; compare the two added up.
const std::vector<std::string> kPhases = {"launch", "tab", "load", "screenshot", "exit", "cleanup"};

constexpr std::string_view kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>capture bench</title>"
    "<style>body{font:16px sans-serif;margin:24px;background:#f4f1ea}h1{color:#2a5d8f}"
    ".box{width:320px;height:120px;background:linear-gradient(90deg,#e07a5f,#3d405b)}</style></head>"
    "<body><h1>Capture bench</h1><p>A small page with some text, a style and a gradient.</p>"
    "<div class=\"box\"></div></body></html>";

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

struct Run {
  double ms = 0;
  std::map<std::string, double> phases;
  std::size_t data_length = 0;  // the screenshot's base64 text, to see that both did the same work
};

struct Setup {
  capture::SessionRefs session;
  std::filesystem::path profile_dir;
  capture::CaptureSpec spec;
  std::filesystem::path browser;
  std::string reference_script;
};

std::optional<Run> ours(const Setup& setup) {
  const auto start = Clock::now();
  auto image = capture::capture_png_blocking(setup.session, setup.profile_dir, setup.spec);
  const double ms = ms_since(start);
  if (!image || image->data.empty()) {
    std::fprintf(stderr, "capture_bench: our capture failed: %s\n", image ? "no data" : image.error().c_str());
    return std::nullopt;
  }
  return Run{.ms = ms, .phases = {}, .data_length = image->data.size()};
}

// Browser.close, then the browser's main process ending (seen on a process descriptor, so the
// handle still reaps it).
bool wait_for_exit_after_close(capture::devtools::Browser& browser) {
  const zarvi::base::UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, browser.pid(), 0)));
  (void)browser.call("Browser.close", nlohmann::json::object(), Clock::now() + 30s);
  pollfd ready{.fd = exited.get(), .events = POLLIN, .revents = 0};
  return exited.valid() && ::poll(&ready, 1, 30'000) == 1;
}

// The same steps as a headless capture, timed one by one through the pipeline's public pieces.
std::optional<Run> ours_in_phases(const Setup& setup) {
  Run run;
  auto mark = Clock::now();
  const auto phase_done = [&](const std::string& name) {
    run.phases[name] = ms_since(mark);
    mark = Clock::now();
  };
  const auto start = mark;
  const auto failed = [](const std::string& step, const std::string& error) {
    std::fprintf(stderr, "capture_bench: our %s failed: %s\n", step.c_str(), error.c_str());
    return std::nullopt;
  };
  {
    auto browser = capture::devtools::Browser::launch(
        {.headless = capture::devtools::Headless::Yes,
         .user_data_dir = std::nullopt,
         .window_size = capture::devtools::WindowSize{.width = kWidth, .height = capture::effective_height(setup.spec)},
         .executable = setup.browser});
    if (!browser) return failed("launch", browser.error());
    phase_done("launch");
    auto tab = (*browser)->new_tab(Clock::now() + capture::kCaptureTabTimeout);
    if (!tab) return failed("new tab", tab.error());
    tab->set_default_timeout(capture::kCaptureTabTimeout);
    phase_done("tab");
    if (auto loaded = capture::capture_navigate(*tab, setup.spec); !loaded) return failed("load", loaded.error());
    phase_done("load");
    auto image = capture::capture_screenshot(*tab, setup.spec);
    if (!image) return failed("screenshot", image.error());
    run.data_length = image->data.size();
    phase_done("screenshot");
    // Asked here as the handle's release asks it, so that the release finds the browser gone and
    // what is left of it is the cleanup alone.
    if (!wait_for_exit_after_close(**browser)) return failed("close", "the browser did not exit");
    phase_done("exit");
  }
  phase_done("cleanup");
  run.ms = ms_since(start);
  return run;
}

std::optional<Run> reference(const Setup& setup) {
  auto finished = zarvi::testing::ChildProcess::run(
      {.argv = {"python3", setup.reference_script, setup.browser.string(), setup.spec.url, std::to_string(kWidth),
                std::to_string(capture::effective_height(setup.spec))},
       .err = zarvi::testing::Stdio::inherit()},
      kReferenceTimeout);
  if (!finished || finished->exit_code != 0) {
    std::fprintf(stderr, "capture_bench: the reference failed: %s\n",
                 finished ? ("exit code " + std::to_string(finished->exit_code)).c_str() : finished.error().c_str());
    return std::nullopt;
  }
  const auto report = nlohmann::json::parse(finished->out, nullptr, /*allow_exceptions=*/false);
  if (!report.is_object() || !report.contains("ms") || !report.contains("phases")) {
    std::fprintf(stderr, "capture_bench: the reference reported %s\n", finished->out.c_str());
    return std::nullopt;
  }
  Run run{.ms = report["ms"].get<double>(), .phases = {}, .data_length = report.value("data_length", std::size_t{0})};
  const auto& phases = report["phases"];
  for (const char* name : {"launch", "tab", "load", "screenshot"}) run.phases[name] = phases.value(name, 0.0);
  for (const char* name : {"exit", "cleanup"}) run.phases[name] = phases.value(name, 0.0);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  if (rounds < 1) return 64;

  auto browser = capture::devtools::find_installed_browser();
  if (!browser) {
    std::fprintf(stderr, "capture_bench: %s\n", browser.error().c_str());
    return 1;
  }
  zarvi::testing::PageServer server({{"/", {.body = std::string(kPage), .content_type = "text/html"}}});
  const zarvi::testing::ScratchFolder profile("capture-bench");  // no sign-in marker: a fresh browser each time
  const Setup setup{
      .session = {.slot = std::make_shared<capture::SigninSlotLock>(),
                  .signed_in = std::make_shared<std::atomic<bool>>(false)},
      .profile_dir = profile.path() / "capture-profile",
      .spec = {.url = server.url("/"), .width = kWidth, .wait_ms = 0},
      .browser = *browser,
      .reference_script = std::string(ZARVI_BENCH_SOURCE_DIR) + "/capture_reference.py",
  };

  using Kind = std::optional<Run> (*)(const Setup&);
  const std::vector<Kind> kinds = {&ours, &reference, &ours_in_phases};
  std::vector<std::vector<Run>> runs(kinds.size());
  // One unmeasured run of each first: the browser's files are in the page cache from then on.
  for (const Kind kind : kinds) {
    if (!kind(setup)) return 1;
  }
  // Ours and the reference back to back, first one then the other leading; the phase run after them.
  for (int round = 0; round < rounds; ++round) {
    const std::vector<std::size_t> order = round % 2 == 0 ? std::vector<std::size_t>{0, 1, 2} : std::vector<std::size_t>{1, 0, 2};
    for (const std::size_t k : order) {
      std::optional<Run> run = kinds[k](setup);
      if (!run) return 1;
      runs[k].push_back(std::move(*run));
    }
  }

  const auto medians = [](const std::vector<Run>& of) {
    std::vector<double> totals;
    for (const Run& run : of) totals.push_back(run.ms);
    return median(totals);
  };
  const auto phase_median = [](const std::vector<Run>& of, const std::string& name) {
    std::vector<double> values;
    for (const Run& run : of) values.push_back(run.phases.at(name));
    return median(values);
  };
  const double a = medians(runs[0]);
  const double b = medians(runs[1]);
  // Each round's two runs ran close together: their ratio is less moved by other load on the machine.
  std::vector<double> paired;
  for (int round = 0; round < rounds; ++round) paired.push_back(runs[0][round].ms / runs[1][round].ms);
  std::printf("  %-44s %12s %12s %8s\n", "cold PNG capture, median of fresh browsers", "zarvi", "reference", "ratio");
  std::printf("  %-44s %9.1f ms %9.1f ms %7.2fx\n",
              ("capture_png_blocking " + std::to_string(kWidth) + "x" +
               std::to_string(capture::effective_height(setup.spec)) + ", waitMs 0, " + std::to_string(rounds) + " runs")
                  .c_str(),
              a, b, a / b);
  std::printf("  %-44s %36.2fx\n", "median of each round's own ratio", median(paired));
  // Other work on the machine only ever adds time: the fastest run is the cost with the least of it.
  const auto fastest = [](const std::vector<Run>& of) {
    return std::min_element(of.begin(), of.end(), [](const Run& x, const Run& y) { return x.ms < y.ms; })->ms;
  };
  std::printf("  %-44s %9.1f ms %9.1f ms %7.2fx\n", "fastest run", fastest(runs[0]), fastest(runs[1]),
              fastest(runs[0]) / fastest(runs[1]));
  std::printf("  the same steps timed one by one (median per phase; total %.1f ms):\n", medians(runs[2]));
  for (const std::string& name : kPhases) {
    const double ours_ms = phase_median(runs[2], name);
    const double ref_ms = phase_median(runs[1], name);
    std::printf("    %-42s %9.1f ms %9.1f ms %+8.1f ms\n", name.c_str(), ours_ms, ref_ms, ours_ms - ref_ms);
  }
  std::printf("  screenshot (base64 characters): zarvi %zu, reference %zu\n", runs[0].front().data_length,
              runs[1].front().data_length);
  return 0;
}
