// Reading a whole file in one call without ever waiting on something that is not a file. Opening
// a FIFO for reading waits for a writer, and reading a device or a socket may never end: anything
// found under the name that is neither a regular file nor a folder is refused at once instead.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace zarvi::base {

struct FileReadOptions {
  int folder = AT_FDCWD;       // a relative path is taken against this open folder
  bool follow_links = true;    // false: a link in the last component is refused (ELOOP)
  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();  // more bytes than this: TooLarge
};

struct FileReadError {
  enum class Kind {
    Open,        // `error` from opening
    Examine,     // `error` from fstat
    Directory,   // a folder: the caller answers as reading one would (EISDIR)
    NotRegular,  // a FIFO, a device, a socket: see not_regular_file_text
    TooLarge,    // over the limit, by its size or by what a read gave
    Read,        // `error` from reading
  } kind;
  int error = 0;
};

// The open file under `path`, opened without waiting (O_NONBLOCK) and checked on the open
// descriptor, so nothing swapped in after a check by name can slip past. For callers that hand
// the file on rather than read it here.
[[nodiscard]] std::expected<UniqueFd, FileReadError> open_regular_file(const std::string& path,
                                                                       const FileReadOptions& options = {});

// Hands what is left of the open file to `take`, chunk by chunk, until its end; more than `limit`
// bytes in all is TooLarge. For callers that keep the bytes in a container of their own.
[[nodiscard]] std::expected<void, FileReadError> read_to_end(int file, std::uint64_t limit,
                                                             const std::function<void(std::string_view)>& take);

// The whole content of the regular file under `path`, up to `options.limit` bytes (a file that
// grows past the limit while it is read counts as too large).
[[nodiscard]] std::expected<std::string, FileReadError> read_whole_file(const std::string& path,
                                                                        const FileReadOptions& options = {});

// "{path} is not a regular file": the answer for FileReadError::Kind::NotRegular.
[[nodiscard]] std::string not_regular_file_text(const std::string& path);

}  // namespace zarvi::base
