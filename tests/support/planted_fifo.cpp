#include "support/planted_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <system_error>
#include <thread>

namespace zarvi::testing {

namespace fs = std::filesystem;

void plant_fifo(const fs::path& path) {
  fs::remove_all(path);
  fs::create_directories(path.parent_path());
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category(), "mkfifo " + path.string());
}

bool returns_without_waiting(const fs::path& fifo, const std::function<void()>& call, std::chrono::milliseconds patience) {
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  const bool in_time = done.wait_for(patience) == std::future_status::ready;
  // A writer that opens without waiting (there is a reader) and closes at once ends a waiting
  // open for reading; the read that follows finds the end of the file. A reader held open and
  // drained ends a waiting open for writing, and takes what is then written.
  int reader = -1;
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    if (reader < 0) reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char sink[4096];
    while (reader >= 0 && ::read(reader, sink, sizeof sink) > 0) {
    }
  }
  if (reader >= 0) ::close(reader);
  runner.join();
  done.get();
  return in_time;
}

}  // namespace zarvi::testing
