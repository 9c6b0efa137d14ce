#include "platform/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "base/random_token.h"
#include "base/unique_fd.h"
#include "platform/abandoned_lock.h"
#include "platform/file_identity.h"
#include "platform/write_choice.h"

namespace zarvi::platform {

namespace {

namespace fs = std::filesystem;
using Step = base::WholeFileError::Step;

// A temporary file is "." + the target's name (its first kKeptNameBytes bytes, so that the whole
// stays within NAME_MAX) + "." + kRandomLength letters or digits + kTemporaryMark.
constexpr std::string_view kTemporaryMark = ".zarvi-tmp";
constexpr std::size_t kKeptNameBytes = 200;
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kRandomAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// As many names as mkstemp would try before giving up.
constexpr int kAttempts = 100;
// As many links as the kernel follows in one lookup before ELOOP.
constexpr int kLinkLimit = 40;

std::unexpected<base::WholeFileError> failed(Step step, int error) {
  return std::unexpected(base::WholeFileError{step, error});
}

std::expected<std::string, int> temporary_name(std::string_view target_name) {
  std::array<unsigned char, kRandomLength> random{};
  if (!base::random_fill(random)) return std::unexpected(errno != 0 ? errno : EIO);
  std::string name = "." + std::string(target_name.substr(0, kKeptNameBytes)) + ".";
  for (const unsigned char byte : random) name += kRandomAlphabet[byte % kRandomAlphabet.size()];
  name += kTemporaryMark;
  return name;
}

// The file at the end of the chain of links that starts at `path` (`path` itself when it is no
// link, or does not exist).
std::expected<fs::path, int> follow_links(fs::path path) {
  for (int hop = 0; hop <= kLinkLimit; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::array<char, PATH_MAX> target{};
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(n) == target.size()) return std::unexpected(ENAMETOOLONG);
    const fs::path next(std::string(target.data(), static_cast<std::size_t>(n)));
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return std::unexpected(ELOOP);
}

struct Temporary {
  base::UniqueFd fd;
  fs::path path;
};

// Makes a new temporary file beside `target` and takes its lock. A sweep that opened the file
// before the lock was taken may have taken it first (and removes it): that name is given up. Only
// a lock held elsewhere means that; where the file system takes no locks (ENOLCK, or any other
// failure) the file is written without one: its name is still unique (O_EXCL), and no sweep can
// take it either.
std::expected<Temporary, int> make_locked_temporary(const fs::path& target, mode_t create_mode) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const auto name = temporary_name(target.filename().native());
    if (!name) return std::unexpected(name.error());
    fs::path path = target.parent_path() / *name;
    base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_mode));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return std::unexpected(errno);
    }
    const bool taken = ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    const bool still_named = identity_of(path, FollowLinks::No) == identity_of(fd.get());
    if (!taken && still_named) return Temporary{std::move(fd), std::move(path)};
    if (still_named) ::unlink(path.c_str());
  }
  return std::unexpected(EEXIST);
}

// The extended attributes a user gave the file (user.*) and its access ACL, put on the file that
// replaces it. Others are not the user's to carry over: security.* is the system's labelling (and
// file capabilities, which must not pass to new content), trusted.* the superuser's.
int copy_user_attributes(const fs::path& from, int to) {
  std::vector<char> names(256);
  for (;;) {
    const ssize_t n = ::listxattr(from.c_str(), names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<std::size_t>(n));
      break;
    }
    if (errno == ENOTSUP) return 0;
    if (errno != ERANGE) return errno;
    names.resize(names.size() * 4);
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    if (!name.starts_with("user.") && name != "system.posix_acl_access") continue;
    ssize_t n = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
    if (n < 0) return errno == ENODATA ? 0 : errno;
    value.resize(static_cast<std::size_t>(n));
    n = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
    if (n < 0) return errno;
    if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(n), 0) != 0) return errno;
  }
  return 0;
}

// Flushes the folder of `file`, so that a rename into it is on disk.
int flush_folder_of(const fs::path& file) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const base::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  // EINVAL: a file system that cannot flush a folder at all; the rename is as safe as it makes it.
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

std::expected<void, base::WholeFileError> write_in_place(const fs::path& path, std::string_view bytes,
                                                         const AtomicWriteOptions& options) {
  return base::write_whole_file(path.native(), bytes,
                                {.append = options.append,
                                 .follow_links = options.link != LinkAtPath::Refuse,
                                 .wait_for_reader = options.wait_for_reader,
                                 .mode = options.mode.value_or(0666),
                                 // A secret written into a file of more names still gets its mode.
                                 .force_mode = options.existing == ExistingMode::Replace && options.mode.has_value()});
}

// A regular file written as it is changes as it is written, so the caller's commit step (when
// given) runs around the whole write rather than a rename.
std::expected<void, base::WholeFileError> write_regular_in_place(const fs::path& path, std::string_view bytes,
                                                                 const AtomicWriteOptions& options) {
  if (options.commit == nullptr) return write_in_place(path, bytes, options);
  std::expected<void, base::WholeFileError> written;
  const int declined = (*options.commit)([&] {
    written = write_in_place(path, bytes, options);
    return written ? 0 : written.error().error;
  });
  if (declined != 0 && written) return failed(Step::Write, declined);
  return written;
}

std::expected<void, base::WholeFileError> replace_by_rename(const fs::path& path, std::string_view bytes,
                                                            const AtomicWriteOptions& options, WriteReason reason) {
  // The file being replaced (through a link at the path, when that is replaced) lends its bits.
  struct stat existing {};
  const bool keep = options.existing == ExistingMode::Keep && ::stat(path.c_str(), &existing) == 0 &&
                    S_ISREG(existing.st_mode);
  // Private until its mode is set; a new file without a given mode is made as open(2) would.
  const bool set_mode = keep || options.mode.has_value();
  auto temporary = make_locked_temporary(path, set_mode ? 0600 : 0666);
  if (!temporary) {
    // A folder that takes no new file, holding a file that may be written: as before, in place.
    const bool folder_refused = temporary.error() == EACCES || temporary.error() == EPERM;
    if (options.in_place == InPlace::WhenNotReplaceable && reason == WriteReason::OwnFile && folder_refused) {
      return write_regular_in_place(path, bytes, options);
    }
    return failed(Step::Open, temporary.error());
  }
  const int fd = temporary->fd.get();

  int error = 0;
  if (keep) {
    // The superuser gives the file back to its owner; anyone else owns it already.
    if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
      [[maybe_unused]] const int given_away = ::fchown(fd, existing.st_uid, existing.st_gid);
    }
    if (::fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
    // (A link that gives way leaves the file it named as it was, attributes and all.)
    if (error == 0 && reason == WriteReason::OwnFile) error = copy_user_attributes(path, fd);
  } else if (options.mode && ::fchmod(fd, *options.mode) != 0) {
    error = errno;
  }
  if (error == 0) error = base::write_fully(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (error == 0) {
    const std::function<int()> put_in_place = [&] {
      return ::rename(temporary->path.c_str(), path.c_str()) == 0 ? 0 : errno;
    };
    error = options.commit != nullptr ? (*options.commit)(put_in_place) : put_in_place();
  }
  if (error != 0) {
    ::unlink(temporary->path.c_str());
    return failed(Step::Write, error);
  }
  // The lock goes with the descriptor, once the temporary name is gone. The new name is on disk
  // only once its folder is.
  if (const int flushed = flush_folder_of(path); flushed != 0) return failed(Step::Sync, flushed);
  return {};
}

}  // namespace

std::expected<void, base::WholeFileError> write_file_atomically(const fs::path& given, std::string_view bytes,
                                                                const AtomicWriteOptions& options) {
  fs::path path = given;
  if (options.link == LinkAtPath::Follow) {
    auto followed = follow_links(given);
    if (!followed) return failed(Step::Open, followed.error());
    path = std::move(*followed);
  }
  const WriteDecision decision = choose_write(examine_target(path), options);
  if (decision.choice == WriteChoice::Refuse) return failed(Step::Open, decision.error);
  // Only a folder that holds (or will hold) a regular file is swept: not /dev for /dev/null.
  if (options.sweep_folder && decision.reason != WriteReason::NotRegular) remove_abandoned_temporaries(path.parent_path());
  if (decision.choice == WriteChoice::InPlace) {
    // A FIFO or device may wait for a reader: a caller with a time limit bounds that itself.
    if (decision.reason == WriteReason::NotRegular) return write_in_place(path, bytes, options);
    return write_regular_in_place(path, bytes, options);
  }
  return replace_by_rename(path, bytes, options, decision.reason);
}

Result<void> replace_file_atomically(const fs::path& path, std::string_view bytes, mode_t mode, ExistingMode existing) {
  const auto written = write_file_atomically(path, bytes, {.mode = mode, .existing = existing});
  if (!written) return fail(base::whole_file_error_text(written.error()));
  return {};
}

bool is_atomic_write_temporary(std::string_view name) noexcept {
  if (!name.starts_with('.') || !name.ends_with(kTemporaryMark)) return false;
  name.remove_suffix(kTemporaryMark.size());
  if (name.size() < 1 + 1 + 1 + kRandomLength) return false;
  const std::string_view random = name.substr(name.size() - kRandomLength);
  const bool random_part = std::ranges::all_of(
      random, [](char c) { return kRandomAlphabet.find(c) != std::string_view::npos; });
  return random_part && name[name.size() - kRandomLength - 1] == '.';
}

void remove_abandoned_temporaries(const fs::path& folder, const std::function<bool(std::string_view)>& also_temporary) {
  const fs::path where = folder.empty() ? fs::path(".") : folder;
  const base::UniqueFd folder_fd(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd.valid()) return;
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(where, error), end; !error && entry != end; entry.increment(error)) {
    std::string name = entry->path().filename().native();
    if (is_atomic_write_temporary(name) || (also_temporary && also_temporary(name))) names.push_back(std::move(name));
  }
  // A temporary that cannot be locked (a live writer's, or any on a file system without locks) stays.
  for (const std::string& name : names) {
    const base::UniqueFd lock = lock_if_abandoned(folder_fd.get(), name);
    struct stat info {};
    if (!lock.valid() || ::fstat(lock.get(), &info) != 0 || info.st_uid != ::geteuid()) continue;
    ::unlinkat(folder_fd.get(), name.c_str(), 0);  // the lock is held until the name is gone
  }
}

}  // namespace zarvi::platform
