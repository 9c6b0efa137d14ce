#include "platform/folder_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "base/named_thread.h"
#include "base/unique_fd.h"
#include "platform/wake_fd.h"

namespace zarvi::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// The watch has ended, or follows the folder to a place the watched path no longer leads to.
constexpr std::uint32_t kWatchLost = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
constexpr int kRetryPeriodMs = 2'000;

std::string os_error(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

FileIdentity identity_of(const struct stat& info) { return {.device = info.st_dev, .inode = info.st_ino}; }

// The folder under `path`, opened for listing.
Result<base::UniqueFd> open_folder(const fs::path& path, FollowLinks follow) {
  const int no_follow = follow == FollowLinks::No ? O_NOFOLLOW : 0;
  base::UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_follow));
  if (folder.get() < 0) return fail(os_error(errno));
  return folder;
}

// Calls `each` with the name and lstat of every regular file directly in the open folder.
template <class Each>
void for_each_regular_file(int folder, Each each) {
  // A descriptor of its own, so that every listing starts at the first entry.
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    each(std::string(entry->d_name), info);
  }
  ::closedir(dir);
}

// The files of the watched folder: which names wait for their first complete write, and which
// file each name held when it was reported or when the watch began, so that nothing is reported
// twice when a listing and the events see the same arrival.
class FolderFiles {
 public:
  FolderFiles(fs::path folder, FolderWatcher::OnFile on_file)
      : folder_(std::move(folder)), on_file_(std::move(on_file)) {}

  // What the folder holds when the watch begins is not an arrival, unless an event says it is:
  // the listing comes after the watch, so a file made in between is both listed and reported by
  // its events, which then announce it (once).
  void note_present(int folder) {
    for_each_regular_file(folder, [&](std::string name, const struct stat& info) {
      known_[std::move(name)] = Known{.file = identity_of(info), .announced = false};
    });
  }

  // The watch is on `folder` now; a folder other than the last one starts with nothing known.
  void watching(FileIdentity folder) {
    if (watched_ && *watched_ != folder) {
      known_.clear();
      waiting_.clear();
    }
    watched_ = folder;
  }

  // Reports what arrived unseen: every non-empty regular file not reported yet. A new file that is
  // still empty was made before the watch and is being written: its first close that leaves it
  // filled reports it, as if its making had been seen.
  void report_unseen(int folder) {
    for_each_regular_file(folder, [&](const std::string& name, const struct stat& info) {
      if (info.st_size == 0) {
        const auto known = known_.find(name);
        if (known == known_.end() || known->second.file != identity_of(info)) waiting_.insert(name);
        return;
      }
      waiting_.erase(name);
      report(name, info, Seen::ByListing);
    });
  }

  void on_event(std::uint32_t mask, const std::string& name) {
    if ((mask & IN_ISDIR) != 0 || name.empty()) return;
    if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
      waiting_.erase(name);
      known_.erase(name);
      return;
    }
    struct stat info {};
    const bool regular = ::lstat((folder_ / name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if ((mask & IN_CREATE) != 0) {
      waiting_.erase(name);
      if (!regular) return;
      // A second link to content that exists already: there is no write to wait for.
      if (info.st_nlink > 1 && info.st_size > 0) return report(name, info, Seen::ByEvent);
      waiting_.insert(name);
    } else if ((mask & IN_MOVED_TO) != 0) {
      waiting_.erase(name);
      if (regular) report(name, info, Seen::ByEvent);
    } else if ((mask & IN_CLOSE_WRITE) != 0 && waiting_.contains(name)) {
      if (!regular || info.st_size == 0) return;  // still empty: wait for a write that fills it
      waiting_.erase(name);
      report(name, info, Seen::ByEvent);
    }
  }

 private:
  // A listing finds files that may have been there all along; an event sees a file arrive.
  enum class Seen { ByListing, ByEvent };

  struct Known {
    FileIdentity file;
    bool announced = false;  // false: present when the watch began, not reported
  };

  void report(const std::string& name, const struct stat& info, Seen seen) {
    const FileIdentity file = identity_of(info);
    const auto [at, added] = known_.try_emplace(name, Known{.file = file, .announced = true});
    if (!added) {
      if (at->second.file == file && (at->second.announced || seen == Seen::ByListing)) return;
      at->second = Known{.file = file, .announced = true};
    }
    if (watched_) on_file_(folder_ / name, *watched_);
  }

  fs::path folder_;
  FolderWatcher::OnFile on_file_;
  std::optional<FileIdentity> watched_;
  std::set<std::string> waiting_;
  std::map<std::string, Known> known_;
};

struct Watch {
  base::UniqueFd inotify;
  FollowLinks follow = FollowLinks::No;
};

enum class FirstWatch { Yes, No };

// Sets up a watch on the folder under `path`, then lists the folder: on a first watch its files
// are noted as present, otherwise the unseen ones are reported. Listing after the watch is on
// leaves no moment in which a file could arrive unseen; the events of a file that is also listed
// are told apart by its identity.
Result<Watch> watch_folder(const fs::path& path, FollowLinks follow, FolderFiles& files, FirstWatch first,
                           const std::function<void()>& watch_added = {}) {
  const base::UniqueFd folder = ZARVI_TRY(open_folder(path, follow));
  const std::optional<FileIdentity> identity = platform::identity_of(folder.get());
  if (!identity) return fail(os_error(errno));
  Watch watch{.inotify = base::UniqueFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), .follow = follow};
  if (watch.inotify.get() < 0) return fail(os_error(errno));
  const std::uint32_t dont_follow = follow == FollowLinks::No ? IN_DONT_FOLLOW : 0;
  if (::inotify_add_watch(watch.inotify.get(), path.c_str(), kWatchMask | dont_follow) < 0) return fail(os_error(errno));
  // The watch is on whatever the path named at that moment: it must be the folder just opened.
  if (platform::identity_of(path, follow) != identity) return fail("the folder changed while it was being watched");
  files.watching(*identity);
  if (watch_added) watch_added();
  if (first == FirstWatch::Yes) {
    files.note_present(folder.get());
  } else {
    files.report_unseen(folder.get());
  }
  return watch;
}

}  // namespace

struct FolderWatcher::Shared {
  explicit Shared(WakeFd stop_in) noexcept : stop(std::move(stop_in)) {}

  WakeFd stop;  // readable once the watcher is dropped
  fs::path folder;
  // Whether a watch set up again may follow a link at the path: only when the path was a link
  // when the watching began, so that a link put in the place of a real folder is never followed.
  FollowLinks follow_again = FollowLinks::No;

  std::mutex mutex;
  std::condition_variable ended_changed;
  bool ended = false;

  // Whether the watcher was dropped within `ms` milliseconds.
  bool stopped_within(int ms) const {
    pollfd fd{.fd = stop.fd(), .events = POLLIN, .revents = 0};
    for (;;) {
      const int polled = ::poll(&fd, 1, ms);
      if (polled < 0 && errno == EINTR) continue;
      return polled > 0;
    }
  }

  void run(std::optional<Watch> watch, FolderFiles files) {
    // Once the watch is lost, the first attempt comes at once (the folder may be back already),
    // then one every retry period.
    bool retry_at_once = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      if (!watch) {
        if (!retry_at_once && stopped_within(kRetryPeriodMs)) break;
        retry_at_once = false;
        // The folder is the one the page named: through the link it named, or not through any.
        if (Result<Watch> again = watch_folder(folder, follow_again, files, FirstWatch::No)) {
          watch = std::move(*again);
        }
        continue;
      }
      pollfd fds[2] = {{.fd = watch->inotify.get(), .events = POLLIN, .revents = 0},
                       {.fd = stop.fd(), .events = POLLIN, .revents = 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR) watch.reset();
        continue;
      }
      if (fds[1].revents != 0) break;
      const ssize_t n = ::read(watch->inotify.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno != EINTR && errno != EAGAIN) watch.reset();
        continue;
      }
      bool lost = false;
      bool overflowed = false;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & IN_Q_OVERFLOW) != 0) overflowed = true;
        if ((event->mask & kWatchLost) != 0) lost = true;
        // What follows the loss happened to the folder elsewhere, or to nothing.
        if (lost) continue;
        // The name is NUL-padded to its length.
        files.on_event(event->mask, event->len > 0 ? std::string(event->name) : std::string());
      }
      if (lost) {
        watch.reset();
        retry_at_once = true;
      } else if (overflowed) {
        // Events were dropped: what arrived meanwhile is found by listing the folder.
        Result<base::UniqueFd> listing = open_folder(folder, watch->follow);
        if (listing) files.report_unseen(listing->get());
      }
    }
    const std::lock_guard lock(mutex);
    ended = true;
    ended_changed.notify_all();
  }
};

Result<std::unique_ptr<FolderWatcher>> FolderWatcher::start(fs::path folder, OnFile on_file, const Seams& seams) {
  std::expected<WakeFd, int> stop = WakeFd::create();
  if (!stop) return fail(os_error(stop.error()));
  auto shared = std::make_shared<Shared>(std::move(*stop));
  struct stat named {};
  const bool named_a_link = ::lstat(folder.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
  FolderFiles files(folder, std::move(on_file));
  Watch watch = ZARVI_TRY(watch_folder(folder, FollowLinks::Yes, files, FirstWatch::Yes, seams.watch_added));
  shared->folder = std::move(folder);
  shared->follow_again = named_a_link ? FollowLinks::Yes : FollowLinks::No;
  // Held by a shared_ptr only because a thread's body must be copyable.
  auto first = std::make_shared<std::pair<Watch, FolderFiles>>(std::move(watch), std::move(files));
  ZARVI_TRY(base::start_named_thread("hot-folder", [shared, first] {
    shared->run(std::move(first->first), std::move(first->second));
  }));
  return std::unique_ptr<FolderWatcher>(new FolderWatcher(std::move(shared)));
}

FolderWatcher::~FolderWatcher() {
  shared_->stop.wake();
  std::unique_lock lock(shared_->mutex);
  shared_->ended_changed.wait(lock, [this] { return shared_->ended; });
}

}  // namespace zarvi::platform
