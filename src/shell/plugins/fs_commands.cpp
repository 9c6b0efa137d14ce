/*
 * Carries out the page's file commands and turns each outcome into an answer on the call's
 * responder. run_fs_command picks one of three routes: read_file answers with raw bytes,
 * write_file takes its bytes from the raw body and its path from a header, and the rest go through
 * json_command. On all three the path passes scoped_path first, and the helper that touches the
 * disk works on the path that came back. Helpers report failure as text in a Result, which
 * ZARVI_TRY passes up. The KeyedMutex is the one piece of shared state.
 */
#include "shell/plugins/fs_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "base/file_read.h"
#include "base/percent_encoding.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "platform/atomic_file.h"

namespace zarvi::shell::plugins {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The branches below lean on this list: json_command takes a name that matches none of its tests
// for write_text_file. A name added here therefore needs its own branch.
constexpr std::array kCommands = {
    std::string_view("exists"),    std::string_view("mkdir"),          std::string_view("read_dir"),
    std::string_view("read_file"), std::string_view("read_text_file"), std::string_view("remove"),
    std::string_view("write_file"), std::string_view("write_text_file"),
};

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string failure(std::string_view what, const fs::path& path, int error) {
  return std::string(what) + " " + path.native() + ": " + errno_text(error);
}

// A ".." is an argument error of the command; a path outside the scope is refused as it is.
Result<fs::path> scoped_path(const PathScope& scope, std::string_view command, std::string_view key,
                             std::string_view path) {
  auto resolved = scope.resolve(path);
  if (resolved) return std::move(*resolved);
  PathRefusal& refusal = resolved.error();
  if (refusal.kind == PathRefusal::Kind::BadArgument) {
    return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                "`: " + refusal.message);
  }
  return fail(std::move(refusal.message));
}

Result<fs::path> path_argument(const PathScope& scope, std::string_view command, const base::Args& args) {
  const std::string path = ZARVI_TRY(args.get<std::string>("path"));
  return scoped_path(scope, command, "path", path);
}

// lstat looks at the name itself, so a link whose target is gone still exists here. ENOTDIR means
// a parent is not a folder, as in "a.txt/b" with a plain file a.txt, and counts as absent. Other
// errors, such as a parent that may not be searched, are reported rather than answered as false.
Result<bool> path_exists(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return fail(failure("cannot examine", path, errno));
}

// The modes differ on a folder that is already there: the recursive one succeeds, while plain
// mkdir fails with EEXIST. Plain mkdir also fails when the parent is missing.
Result<void> make_directory(const fs::path& path, bool recursive) {
  std::error_code error;
  if (recursive) {
    fs::create_directories(path, error);
    if (error) return fail(failure("cannot create the folder", path, error.value()));
    return {};
  }
  if (::mkdir(path.c_str(), 0777) != 0) return fail(failure("cannot create the folder", path, errno));
  return {};
}

Result<json> read_directory(const fs::path& path) {
  std::error_code error;
  fs::directory_iterator it(path, error);
  if (error) return fail(failure("cannot read the folder", path, error.value()));
  std::vector<json> entries;
  for (const fs::directory_entry& entry : it) {
    // A failed status query leaves a type that matches none of the tests below, so one such entry
    // does not fail the listing. A link to a folder has isDirectory and isSymlink both true; a
    // dangling link has isSymlink alone.
    std::error_code ignored;
    const fs::file_status link = entry.symlink_status(ignored);
    const fs::file_status target = entry.status(ignored);
    entries.push_back({{"name", entry.path().filename().native()},
                       {"isDirectory", fs::is_directory(target)},
                       {"isFile", fs::is_regular_file(target)},
                       {"isSymlink", fs::is_symlink(link)}});
  }
  // The iterator's order is unspecified. Names compare by bytes, so "Z.txt" comes before "a.txt".
  std::sort(entries.begin(), entries.end(),
            [](const json& a, const json& b) { return a["name"].get_ref<const std::string&>() <
                                                      b["name"].get_ref<const std::string&>(); });
  return json(std::move(entries));
}

// A FIFO, a device or a socket at the path is refused without waiting on it.
Result<Bytes> read_whole_file(const fs::path& path) {
  auto failed = [&path](const base::FileReadError& error) -> Result<Bytes> {
    switch (error.kind) {
      case base::FileReadError::Kind::Open:
        return fail(failure("cannot open", path, error.error));
      case base::FileReadError::Kind::Examine:
        return fail(failure("cannot examine", path, error.error));
      case base::FileReadError::Kind::NotRegular:
        return fail(base::not_regular_file_text(path.native()));
      case base::FileReadError::Kind::Directory:
      case base::FileReadError::Kind::Read:
        return fail(failure("cannot read", path, error.error));
      case base::FileReadError::Kind::TooLarge:  // there is no limit here
        break;
    }
    // TooLarge breaks out of the switch and gets EFBIG here, so the lambda has an answer for that
    // kind too.
    return fail(failure("cannot read", path, EFBIG));
  };
  auto file = base::open_regular_file(path.native(), {.follow_links = false});
  if (!file) return failed(file.error());
  Bytes bytes;
  struct stat info {};
  // The size is a hint that saves regrowing the buffer. When fstat fails the read goes on without
  // it, and a file that has grown since is still read to its end.
  if (::fstat(file->get(), &info) == 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  auto read = base::read_to_end(file->get(), std::numeric_limits<std::uint64_t>::max(), [&bytes](std::string_view chunk) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  });
  if (!read) return failed(read.error());
  return bytes;
}

enum class WriteMode { Truncate, Append };

// A regular file or a new name is replaced whole (an append is cut back when it fails), so a
// failed or interrupted write leaves the page's earlier file. The folders in scope are the
// program's own: what killed writers left there goes first. Writes to one path take turns: an
// append's cut-back must not take another append's bytes, and an append must not go to a file
// that a replacement is about to put aside.
Result<void> write_whole_file(base::KeyedMutex& writes, const fs::path& path, std::span<const std::uint8_t> bytes,
                              WriteMode mode) {
  // Held until the function returns, so the write and a possible cut-back both fall within one
  // turn. The key is the text of the resolved path.
  const base::KeyedMutex::Guard turn = writes.lock(path.native());
  const auto written = platform::write_file_atomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
      {.link = platform::LinkAtPath::Refuse,
       .in_place = platform::InPlace::WhenNotReplaceable,
       .append = mode == WriteMode::Append,
       // A FIFO in the page's folders must not hold the call for a reader that never comes.
       .wait_for_reader = false,
       .sweep_folder = true});
  if (written) return {};
  const bool opening = written.error().step == base::WholeFileError::Step::Open;
  return fail(std::string(opening ? "cannot open " : "cannot write ") + path.native() + ": " +
              base::whole_file_error_text(written.error()));
}

// symlink_status does not follow a link, so a link to a folder takes the unlink branch and its
// target stays. A missing path is an error even with `recursive`, since remove_all is reached only
// for a folder that was seen.
Result<void> remove_path(const fs::path& path, bool recursive) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error) return fail(failure("cannot remove", path, error.value()));
  if (fs::is_directory(status)) {
    if (recursive) {
      fs::remove_all(path, error);
      if (error) return fail(failure("cannot remove", path, error.value()));
      return {};
    }
    // rmdir refuses a folder that still has entries, so without `recursive` the contents stay.
    if (::rmdir(path.c_str()) != 0) return fail(failure("cannot remove", path, errno));
    return {};
  }
  if (::unlink(path.c_str()) != 0) return fail(failure("cannot remove", path, errno));
  return {};
}

Result<json> write_file_command(const PathScope& scope, base::KeyedMutex& writes, Invocation& call) {
  constexpr std::string_view kCommand = "write_file";
  const auto invalid = [kCommand](std::string_view key, std::string_view reason) {
    return fail("invalid args `" + std::string(key) + "` for command `" + std::string(kCommand) + "`: " +
                std::string(reason));
  };
  if (!call.has_raw_body()) return invalid("data", "expected the file's bytes as a raw request body");
  const std::optional<std::string_view> header = call.header("x-path");
  if (!header) return invalid("path", "missing the header x-path");
  // The page sends encodeURIComponent(path), so any path fits in a header.
  const std::optional<std::string> decoded = base::percent_decode(*header);
  if (!decoded) return invalid("path", "a malformed percent-escape");
  // Decoding comes before the scope check so that the scope judges the real path: "%2E%2E%2Fa"
  // reaches it as "../a".
  const fs::path path = ZARVI_TRY(scoped_path(scope, kCommand, "path", *decoded));
  // The value must be exactly "true". With no header, or another value such as "1", the file is
  // replaced.
  const WriteMode mode = call.header("x-append").value_or("") == "true" ? WriteMode::Append : WriteMode::Truncate;
  ZARVI_TRY(write_whole_file(writes, path, call.raw_body(), mode));
  return json(nullptr);
}

Result<json> json_command(const PathScope& scope, base::KeyedMutex& writes, std::string_view command, Invocation& call) {
  // std::get<json> would throw on a payload that holds bytes, so a raw body gets its own kind of
  // Args.
  const base::Args args = call.has_raw_body() ? base::Args::bytes_payload(std::string(command))
                                              : base::Args(std::string(command), std::get<json>(call.payload()));
  // Read first for all the commands here, so a refused path is reported before a bad `recursive`
  // or `contents`, and before the disk is touched.
  const fs::path path = ZARVI_TRY(path_argument(scope, command, args));
  if (command == "exists") return json(ZARVI_TRY(path_exists(path)));
  if (command == "mkdir") {
    const bool recursive = ZARVI_TRY(args.get<std::optional<bool>>("recursive")).value_or(false);
    ZARVI_TRY(make_directory(path, recursive));
    return json(nullptr);
  }
  if (command == "read_dir") return read_directory(path);
  if (command == "read_text_file") {
    const Bytes bytes = ZARVI_TRY(read_whole_file(path));
    // JSON text has to be valid UTF-8, so stray bytes are replaced before the string goes into the
    // answer.
    return json(base::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  }
  if (command == "remove") {
    const bool recursive = ZARVI_TRY(args.get<std::optional<bool>>("recursive")).value_or(false);
    ZARVI_TRY(remove_path(path, recursive));
    return json(nullptr);
  }
  // write_text_file
  const std::string contents = ZARVI_TRY(args.get<std::string>("contents"));
  const bool append = ZARVI_TRY(args.get<std::optional<bool>>("append")).value_or(false);
  ZARVI_TRY(write_whole_file(writes, path,
                             std::span(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()),
                             append ? WriteMode::Append : WriteMode::Truncate));
  return json(nullptr);
}

}  // namespace

bool is_fs_command(std::string_view command) {
  return std::find(kCommands.begin(), kCommands.end(), command) != kCommands.end();
}

Handled run_fs_command(const PathScope& scope, base::KeyedMutex& writes, std::string_view command, Invocation& call) {
  if (!is_fs_command(command)) return Handled::No;
  if (command == "read_file") {
    const base::Args args = call.has_raw_body() ? base::Args::bytes_payload(std::string(command))
                                                : base::Args(std::string(command), std::get<json>(call.payload()));
    // ZARVI_TRY returns from the function around it, and this one returns Handled, not a Result.
    // The lambda, called on the spot, gives the early return a Result to land in, so a refused
    // path and a failed read both end in the reject below.
    auto bytes = [&]() -> Result<Bytes> { return read_whole_file(ZARVI_TRY(path_argument(scope, command, args))); }();
    if (bytes) {
      call.responder().resolve_raw(std::move(*bytes));
    } else {
      call.responder().reject(std::move(bytes).error());
    }
    return Handled::Yes;
  }
  call.responder().respond(command == "write_file" ? write_file_command(scope, writes, call)
                                                   : json_command(scope, writes, command, call));
  return Handled::Yes;
}

}  // namespace zarvi::shell::plugins
