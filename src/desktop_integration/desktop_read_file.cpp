#include "desktop_integration/desktop_read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/unique_fd.h"
#include "platform/file_identity.h"
#include "platform/last_component.h"

namespace zarvi::desktop_integration {

namespace {

std::string os_error(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace

Result<std::string> desktop_read_file(DesktopEvents& events, std::string_view path) {
  constexpr const char* kNotDelivered = "path was not delivered by the desktop";
  const std::optional<DeliveredPath> delivered = events.find_delivered(path);
  if (!delivered) return fail(kNotDelivered);

  const std::string name(path);
  // The name is opened inside the folder it was announced in, and nowhere else: a folder renamed
  // and replaced (by a link to another, or by another folder) is not the one the page was told of.
  // A file replaced inside that folder (an editor's save) is read as it is now.
  const platform::FolderAndName parts = platform::split_last_component(path);
  const base::UniqueFd folder(::open(parts.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return fail(os_error(errno));
  if (!delivered->folder || platform::identity_of(folder.get()) != delivered->folder) return fail(kNotDelivered);

  // Announced paths name regular files (launch files in canonical form, hot-folder files as lstat
  // saw them): a link put in one's place afterwards must not make another file readable.
  const base::UniqueFd file(::openat(folder.get(), parts.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (file.get() < 0) return fail(os_error(errno));
  const std::string too_large = "file is larger than 512 MiB: " + name;

  // Checked on the opened file, so a file swapped in after a check by name cannot slip past.
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(os_error(errno));
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > kMaxDeliveredFileSize) {
    return fail(too_large);
  }

  std::string content;
  if (S_ISREG(info.st_mode)) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    if (n == 0) break;
    // The file may grow while it is read, or not be a plain file at all.
    if (content.size() + static_cast<std::size_t>(n) > kMaxDeliveredFileSize) return fail(too_large);
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

}  // namespace zarvi::desktop_integration
