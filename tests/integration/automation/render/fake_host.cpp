#include "fake_host.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "base/clock.h"

namespace zarvi::automation::render::testing {

FakeJobHost::FakeJobHost(std::shared_ptr<RenderSlot> slot)
    : slot_(std::move(slot)), main_thread_([this] { run_main_thread(); }) {}

FakeJobHost::~FakeJobHost() {
  stop_main_thread();
  main_thread_.join();
}

void FakeJobHost::stop_main_thread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

bool FakeJobHost::post(std::function<void()> task, Clock::duration delay) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    tasks_.emplace(Clock::now() + delay, std::move(task));
  }
  wake_.notify_all();
  return true;
}

void FakeJobHost::run_main_thread() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (tasks_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const auto due = tasks_.begin()->first;
    if (Clock::now() < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    std::function<void()> task = std::move(tasks_.begin()->second);
    tasks_.erase(tasks_.begin());
    lock.unlock();
    task();
    lock.lock();
  }
}

Result<void> FakeJobHost::start(const JobStart& job) {
  if (job.request.tool_id == "fake-throw") throw std::runtime_error("the host broke on purpose");
  if (!post([this, job] { open_window(job); })) return fail("the event loop is gone");
  return {};
}

void FakeJobHost::close(JobId job) {
  {
    std::lock_guard lock(mutex_);
    closing_.insert(job);
  }
  (void)post([this, job] {
    std::lock_guard lock(mutex_);
    windows_.erase(job);
  });
}

bool FakeJobHost::is_open(JobId job) {
  std::lock_guard lock(mutex_);
  return windows_.contains(job);
}

// Runs on the main thread, as the real window opening does; the page's calls come later, as
// tasks of their own.
void FakeJobHost::open_window(const JobStart& job) {
  const std::string& tool = job.request.tool_id;
  const JobId id = job.id;
  RenderSlot& slot = *slot_;
  if (tool == "fake-nowindow") {
    window_failed(slot, id, "no display");
    return;
  }
  std::size_t open_windows = 0;
  {
    std::lock_guard lock(mutex_);
    windows_.insert(id);
    open_windows = windows_.size();
  }

  std::function<void()> page;
  Clock::duration delay{};
  if (tool == "fake-echo") {
    page = [&slot, id, query = job.request.query] {
      (void)hand_over_export(slot, id, "echo:" + query, "echo.txt");
      cli_done(slot, id);
    };
  } else if (tool == "fake-binary") {
    page = [&slot, id] {
      std::string all(256, '\0');
      for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<char>(i);
      (void)hand_over_export(slot, id, all, std::nullopt);
      cli_done(slot, id);
    };
  } else if (tool == "fake-slow") {
    delay = std::chrono::milliseconds(300);
    page = [&slot, id, start = base::monotonic_ms(), overlap = open_windows > 1] {
      nlohmann::json times = {{"start", start}, {"end", base::monotonic_ms()}, {"overlap", overlap}};
      (void)hand_over_export(slot, id, times.dump(), "times.json");
      cli_done(slot, id);
    };
  } else if (tool == "fake-empty") {
    page = [&slot, id] { cli_done(slot, id); };
  } else if (tool == "fake-fail") {
    page = [&slot, id] { cli_fail(slot, id, "the tool failed on purpose"); };
  } else if (tool == "fake-hang") {
    return;
  } else if (tool == "fake-late-write") {
    page = [this, &slot, id] {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return closing_.contains(id) || stopping_; });
      }
      (void)hand_over_export(slot, id, "late", "late.txt");
      cli_done(slot, id);
    };
  } else {
    page = [&slot, id, tool] {
      cli_fail(slot, id, "unknown tool \"" + tool +
                                            "\". Run `--help`, or `npm run cli` in the repo to list tools.");
    };
  }
  (void)post(std::move(page), delay);
}

}  // namespace zarvi::automation::render::testing
