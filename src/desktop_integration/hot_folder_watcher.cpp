/*
 * Runs a background thread that turns inotify events into calls of `on_file`. start() opens the
 * inotify and stop descriptors, sets the watch and launches Shared::run(), which polls both and
 * passes events to Arrivals. Arrivals remembers which created names still wait for content and
 * uses lstat to decide whether there is a file to report. The destructor signals the stop
 * descriptor and blocks until run() has set `ended`, so the watcher must not be destroyed from
 * inside `on_file`: the thread would wait for itself.
 */
#include "desktop_integration/hot_folder_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/named_thread.h"
#include "base/unique_fd.h"

namespace zarvi::desktop_integration {

namespace fs = std::filesystem;

namespace {

// IN_ONLYDIR makes the watch fail when the path is not a folder. IN_EXCL_UNLINK silences files
// already unlinked, so the late close of a deleted file is not taken for a write to a new file of
// the same name.
constexpr std::uint32_t kWatchMask =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR | IN_EXCL_UNLINK;

std::string os_error(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// Which names of the folder were created since the watch began and not reported yet, and so wait
// for their first complete write.
class Arrivals {
 public:
  explicit Arrivals(fs::path folder) : folder_(std::move(folder)) {}

  // The file to report for one inotify event, if any.
  std::optional<fs::path> on_event(std::uint32_t mask, const std::string& name) {
    if ((mask & IN_ISDIR) != 0 || name.empty()) return std::nullopt;
    fs::path path = folder_ / name;
    if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
      waiting_.erase(name);
    } else if ((mask & IN_CREATE) != 0) {
      waiting_.erase(name);
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
      // A second link to content that exists already: there is no write to wait for.
      if (info.st_nlink > 1 && info.st_size > 0) return path;
      // Example: `a.txt` is created and closed at 0 bytes, so it stays here; closed again at 5
      // bytes it is reported and removed; a later rewrite finds no entry and reports nothing.
      waiting_.insert(name);
    } else if ((mask & IN_MOVED_TO) != 0) {
      waiting_.erase(name);
      if (is_regular_file(path)) return path;
    } else if ((mask & IN_CLOSE_WRITE) != 0 && waiting_.contains(name)) {
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
      if (info.st_size == 0) return std::nullopt;  // still empty: wait for a write that fills it
      waiting_.erase(name);
      return path;
    }
    return std::nullopt;
  }

 private:
  static bool is_regular_file(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }

  fs::path folder_;
  std::set<std::string> waiting_;
};

}  // namespace

// Owned by both the HotFolderWatcher and its thread, so the mutex and descriptors outlive
// whichever lets go first.
struct HotFolderWatcher::Shared {
  base::UniqueFd inotify;
  base::UniqueFd stop;  // an eventfd: readable once the watcher is dropped
  fs::path folder;
  OnFile on_file;

  std::mutex mutex;
  std::condition_variable ended_changed;
  bool ended = false;

  void run() {
    Arrivals arrivals(folder);
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      pollfd fds[2] = {{.fd = inotify.get(), .events = POLLIN, .revents = 0},
                       {.fd = stop.get(), .events = POLLIN, .revents = 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents != 0) break;
      const ssize_t n = ::read(inotify.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        break;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // `len` counts the padding too, so this lands on the next record: for `a.txt` padded to 16
        // bytes the step is 16 + 16 = 32.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        // The name is NUL-padded to its length.
        const std::string name = event->len > 0 ? std::string(event->name) : std::string();
        if (std::optional<fs::path> file = arrivals.on_event(event->mask, name)) on_file(*file);
      }
    }
    const std::lock_guard lock(mutex);
    ended = true;
    ended_changed.notify_all();
  }
};

Result<std::unique_ptr<HotFolderWatcher>> HotFolderWatcher::start(fs::path folder, OnFile on_file) {
  auto shared = std::make_shared<Shared>();
  shared->inotify = base::UniqueFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (shared->inotify.get() < 0) return fail(os_error(errno));
  shared->stop = base::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (shared->stop.get() < 0) return fail(os_error(errno));
  if (::inotify_add_watch(shared->inotify.get(), folder.c_str(), kWatchMask) < 0) return fail(os_error(errno));
  shared->folder = std::move(folder);
  shared->on_file = std::move(on_file);
  ZARVI_TRY(base::start_named_thread("hot-folder", [shared] { shared->run(); }));
  // Made last, since the destructor waits for `ended`, which run() alone sets: without a running
  // thread it would block for ever.
  return std::unique_ptr<HotFolderWatcher>(new HotFolderWatcher(std::move(shared)));
}

HotFolderWatcher::~HotFolderWatcher() {
  const std::uint64_t one = 1;
  // The counter is not read back, so the descriptor stays readable and a thread busy in `on_file`
  // still sees the stop at its next poll.
  [[maybe_unused]] const ssize_t written = ::write(shared_->stop.get(), &one, sizeof one);
  std::unique_lock lock(shared_->mutex);
  shared_->ended_changed.wait(lock, [this] { return shared_->ended; });
}

}  // namespace zarvi::desktop_integration
