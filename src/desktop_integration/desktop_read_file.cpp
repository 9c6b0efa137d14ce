#include "desktop_integration/desktop_read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"

namespace zarvi::desktop_integration {

namespace {

std::string os_error(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace

Result<std::string> desktop_read_file(DesktopEvents& events, std::string_view path) {
  if (!events.is_delivered(path)) return fail("path was not delivered by the desktop");

  const std::string name(path);
  // Announced paths name regular files (launch files in canonical form, hot-folder files as lstat
  // saw them): a link put in one's place afterwards must not make another file readable.
  const base::UniqueFd file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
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

std::string byte_array_json_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 4 + 2);
  text.push_back('[');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text.push_back(',');
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 100) text.push_back(static_cast<char>('0' + byte / 100));
    if (byte >= 10) text.push_back(static_cast<char>('0' + byte / 10 % 10));
    text.push_back(static_cast<char>('0' + byte % 10));
  }
  text.push_back(']');
  return text;
}

}  // namespace zarvi::desktop_integration
