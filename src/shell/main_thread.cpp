#include "shell/main_thread.h"

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace zarvi::shell {

namespace {

// The process's main thread, recorded once by the first application built.
std::atomic<std::thread::id> main_thread_id;

gboolean run_posted_task(gpointer data) {
  // The task object is freed by delete_posted_task right after, whether it returned or threw.
  run_loop_callback("main-thread task", *static_cast<Task*>(data));
  return G_SOURCE_REMOVE;
}

void delete_posted_task(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

void mark_main_thread() noexcept { main_thread_id.store(std::this_thread::get_id()); }

bool on_main_thread() noexcept { return main_thread_id.load() == std::this_thread::get_id(); }

void post_to_main(Task task) {
  // The default context is the one the main loop runs; g_idle_add_full is safe from any thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_task, new Task(std::move(task)), delete_posted_task);
}

void report_loop_callback_exception(std::string_view edge, const char* what) {
  const std::string line = "zarvi: " + std::string(edge) + " failed: " + what + "\n";
  // One write, so that lines of several threads do not interleave.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace zarvi::shell
