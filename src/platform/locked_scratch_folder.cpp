#include "platform/locked_scratch_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/abandoned_lock.h"

namespace zarvi::platform {

namespace {

namespace fs = std::filesystem;

// mkdtemp gives up after as many tries; a final name taken meanwhile (by a folder of the same
// random part made earlier) is retried the same way.
constexpr int kAttempts = 100;
constexpr std::string_view kRandomPart = "XXXXXX";

std::string system_error(const fs::path& path) { return path.string() + ": " + std::strerror(errno); }

bool same_file(const struct stat& a, const struct stat& b) noexcept { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Gives `from` the name `to` unless `to` already exists (EEXIST then).
int rename_without_replacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: a folder can only replace an empty folder, and only our own
  // staging folders carry this random part, so a plain rename after a look is enough.
  struct stat existing {};
  if (::lstat(to.c_str(), &existing) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Removes a made folder with its lock file last: should anything be left (a process still
// writing there), the lock file stays with it, so that a later sweep can judge it again.
void remove_locked_folder(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> entries;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().filename() != LockedScratchFolder::kLockFileName) entries.push_back(entry->path());
  }
  for (const fs::path& entry : entries) remove_quietly(entry);
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().filename() != LockedScratchFolder::kLockFileName) return;  // written to meanwhile
  }
  fs::remove(folder / LockedScratchFolder::kLockFileName, error);
  fs::remove(folder, error);
}

// Takes `name` in `parent` when it is the user's own folder and its owner has let go of it.
void remove_if_abandoned(int parent_fd, const fs::path& parent, const std::string& name) {
  const base::UniqueFd folder(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return;
  struct stat folder_info {};
  if (::fstat(folder.get(), &folder_info) != 0 || folder_info.st_uid != ::geteuid()) return;
  // A folder without a lock file is not ours to judge (or its owner is removing it right now); a
  // held lock means its owner still runs.
  const base::UniqueFd lock = lock_if_abandoned(folder.get(), std::string(LockedScratchFolder::kLockFileName));
  if (!lock.valid()) return;
  // Between the look and the lock the folder may have been removed (and its name even taken
  // again): go on only when the name still leads to the folder whose lock was taken.
  struct stat named_folder {};
  if (::fstatat(parent_fd, name.c_str(), &named_folder, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(named_folder, folder_info)) {
    return;
  }
  remove_locked_folder(parent / name);  // the lock is held until the folder is gone
}

}  // namespace

Result<LockedScratchFolder> LockedScratchFolder::create(const fs::path& parent, std::string_view prefix,
                                                        const std::function<void(const fs::path&)>& between_steps) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string staging_name = "." + std::string(prefix) + std::string(kRandomPart);
    std::string staging = (parent / staging_name).string();
    if (::mkdtemp(staging.data()) == nullptr) return fail(system_error(parent));
    const fs::path staged(staging);
    if (between_steps) between_steps(staged);

    const fs::path lock_path = staged / kLockFileName;
    base::UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
      const std::string message = system_error(lock_path);
      remove_quietly(staged);
      return fail(message);
    }
    if (between_steps) between_steps(staged);

    const fs::path final_path = parent / (std::string(prefix) + staged.filename().string().substr(1 + prefix.size()));
    if (rename_without_replacing(staged, final_path) == 0) return LockedScratchFolder(final_path, std::move(lock));
    const int error = errno;
    remove_quietly(staged);
    if (error != EEXIST && error != ENOTEMPTY) {
      errno = error;
      return fail(system_error(final_path));
    }
  }
  return fail(parent.string() + ": no free name for a scratch folder");
}

void LockedScratchFolder::remove_abandoned(const fs::path& parent, std::string_view prefix) {
  const base::UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd.valid()) return;
  std::error_code error;
  for (fs::directory_iterator entry(parent, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.starts_with(prefix) && name.size() > prefix.size()) remove_if_abandoned(parent_fd.get(), parent, name);
  }
}

LockedScratchFolder::~LockedScratchFolder() {
  if (path_.empty()) return;
  remove_locked_folder(path_);
  // lock_ goes after this: no sweep can take the folder while it is being removed.
}

}  // namespace zarvi::platform
