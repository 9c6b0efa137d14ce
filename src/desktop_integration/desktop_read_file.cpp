#include "desktop_integration/desktop_read_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "base/file_read.h"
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

  events.before_read();
  // Announced paths name regular files (launch files in canonical form, hot-folder files as lstat
  // saw them): a link put in one's place afterwards must not make another file readable, and a
  // FIFO or a device put there must not hold the read for ever.
  auto content = base::read_whole_file(
      parts.name, {.folder = folder.get(), .follow_links = false, .limit = kMaxDeliveredFileSize});
  if (content) return std::move(*content);
  switch (content.error().kind) {
    case base::FileReadError::Kind::NotRegular:
      return fail(base::not_regular_file_text(name));
    case base::FileReadError::Kind::TooLarge:
      return fail("file is larger than 512 MiB: " + name);
    default:
      return fail(os_error(content.error().error));
  }
}

}  // namespace zarvi::desktop_integration
