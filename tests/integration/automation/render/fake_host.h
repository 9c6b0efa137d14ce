// A stand-in for the render application's webview side: a "main thread" that runs posted tasks,
// and job "windows" whose page is a small scripted tool chosen by the tool id. It reaches the job
// slot only through the same calls the real job dispatcher makes.
//
// Tools:
//   fake-echo      writes "echo:" + the query with the file name "echo.txt", then done
//   fake-binary    writes the 256 byte values without a file name, then done
//   fake-slow      waits 300 ms, writes {"end":ms,"overlap":bool,"start":ms} (monotonic), then done
//   fake-empty     done without writing
//   fake-fail      fails with "the tool failed on purpose"
//   fake-hang      never finishes
//   fake-late-write  holds the main thread until the job's limit has passed (its window is being
//                  closed), then writes "late" with the file name "late.txt" and is done: the
//                  write of a page that waited behind a busy main thread
//   fake-nowindow  its window cannot be opened ("no display")
//   fake-throw     the host throws std::runtime_error("the host broke on purpose") from start()
//   anything else  fails as the bridge does for an id that is not in the catalog
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "automation/render/job_host.h"
#include "automation/render/slot.h"

namespace zarvi::automation::render::testing {

class FakeJobHost : public JobHost {
 public:
  explicit FakeJobHost(std::shared_ptr<RenderSlot> slot);
  ~FakeJobHost() override;

  Result<void> start(const JobStart& job) override;
  void close(JobId job) override;
  bool is_open(JobId job) override;

  // After this, start() is refused as if the main thread's event loop were gone.
  void stop_main_thread();

 private:
  using Clock = std::chrono::steady_clock;

  [[nodiscard]] bool post(std::function<void()> task, Clock::duration delay = {});
  void open_window(const JobStart& job);
  void run_main_thread();

  std::shared_ptr<RenderSlot> slot_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> tasks_;
  std::set<JobId> windows_;
  std::set<JobId> closing_;  // close() was called for these
  bool stopping_ = false;
  std::thread main_thread_;
};

}  // namespace zarvi::automation::render::testing
