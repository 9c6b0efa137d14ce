// Command desktop_read_file: the page reads back a file that a desktop event announced to it, and
// no other. The dispatcher reads the `path` argument (a string) before this runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "desktop_integration/desktop_events.h"

namespace zarvi::desktop_integration {

// The page skips bigger files anyway, and the answer costs up to four characters per byte.
inline constexpr std::uint64_t kMaxDeliveredFileSize = 512ull * 1024 * 1024;

// The file's whole current content. `path` is used as given (no trimming, no resolving), so it
// must be one of the delivered paths under the platform's path comparison, and its folder must
// still be the folder the file was announced in (the file itself may have been replaced). Errors:
// "path was not delivered by the desktop"; "file is larger than 512 MiB: {path}"; otherwise the
// system's text and number, "No such file or directory (os error 2)". No lock is held while the
// file is read.
[[nodiscard]] Result<std::string> desktop_read_file(DesktopEvents& events, std::string_view path);

}  // namespace zarvi::desktop_integration
