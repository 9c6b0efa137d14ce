// Whole-file replacement: the bytes go to a temporary file beside the target, which is flushed and
// renamed over it, so a reader (or a later run, after a kill or a full disk) sees the old file or
// the whole new one, never part of either. Used for the small files the program keeps beside the
// user's own (window state, desktop entries, mimeapps.list), staged model files, the page's file
// commands and the exports of tool and render jobs.
//
// The rename is used only where the new file is the one the user would get from writing the old
// one in place (write_choice.h): the writer's own writable file with one name. Someone else's file
// and a file with more names are written in place, keeping owner, names and attributes; a file the
// writer may not write is not written. After the rename the folder is flushed too, so a write
// reported done survives a power cut.
//
// The temporary file is named after its target, hidden, and marked as ours; its writer holds an
// flock on it until it is renamed or removed. A writer killed outright leaves it behind unlocked,
// which is how `remove_abandoned_temporaries` tells it from one still being written. Where the file
// system takes no locks (NFS without a lock manager) the file is written without one, and a sweep
// leaves such temporaries alone: it cannot tell them from live ones.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/file_write.h"
#include "base/result.h"

namespace zarvi::platform {

// Whether a file being replaced keeps its permission bits (a user's file), or always gets the
// given mode (a file holding a secret, which must never stay readable by others).
enum class ExistingMode { Keep, Replace };

// What a symbolic link at the path means.
enum class LinkAtPath {
  Replace,  // the link itself is replaced by the new file
  Refuse,   // the write fails at opening with ELOOP and touches nothing
  Follow,   // the file the link names (at the end of a chain of links) is replaced; the link stays
};

// Where the bytes go when the target is not a regular file, or its folder takes no new file. (A
// regular file that a rename would change, someone else's or one with more names, is written in
// place under either.)
enum class InPlace {
  Never,  // through a temporary file; a target that cannot be replaced is an error
  // An existing target that is not a regular file (/dev/null, a FIFO, a folder), and an existing
  // file whose folder takes no new file, are opened and written as they are (created or truncated).
  WhenNotReplaceable,
};

// Runs the step that puts a new file in place (the rename) and gives its result, 0 or its errno;
// or declines it by giving ECANCELED without running it.
using CommitStep = std::function<int(const std::function<int()>& put_in_place)>;

struct AtomicWriteOptions {
  // A new file's permission bits: exactly these, or (absent) 0666 less the umask, as open(2) gives.
  std::optional<mode_t> mode = std::nullopt;
  // An existing file keeps its permission bits, owner, group and extended attributes (user.*, ACL);
  // or gets `mode` and nothing else of the old file.
  ExistingMode existing = ExistingMode::Keep;
  LinkAtPath link = LinkAtPath::Replace;
  InPlace in_place = InPlace::Never;
  // Add to the end of an existing regular file, in place; a failed append is cut off again. A new
  // name is written as without it.
  bool append = false;
  // False: a FIFO written in place that no one reads fails at opening (ENXIO) rather than waiting.
  bool wait_for_reader = true;
  // First remove from the folder the file is written in the temporaries that killed writers left
  // there (remove_abandoned_temporaries).
  bool sweep_folder = false;
  // When given, the rename goes through this (for a regular file written in place, the whole
  // write); a declined one removes the temporary and leaves the target as it was. A caller holds a lock of its own around the rename here, so that what it
  // checks and the rename are one step. (A pointer, so that the options stay a constant expression.)
  const CommitStep* commit = nullptr;
};

// A file the user named (a job's export): the file a link names is replaced, a device or FIFO is
// written as it is, and what earlier killed exports left in the folder goes first.
inline constexpr AtomicWriteOptions kUserNamedFile{
    .link = LinkAtPath::Follow, .in_place = InPlace::WhenNotReplaceable, .sweep_folder = true};

// Writes `bytes` as `path` by `options`. On a failure the temporary file is gone and the target is
// as it was, except: a file written in place (not a regular file, or someone else's, or one with
// more names) may be left cut short, as by any plain write; a failed append is cut back; and when
// flushing the folder after the rename fails (Step::Sync) the new file is in place but may not
// survive a power cut. The error names the step and its errno.
[[nodiscard]] std::expected<void, base::WholeFileError> write_file_atomically(const std::filesystem::path& path,
                                                                              std::string_view bytes,
                                                                              const AtomicWriteOptions& options);

// Writes `bytes` to a new temporary file beside `path`, flushes it to disk and renames it over
// `path`. A new file gets `mode`; an existing one keeps its bits or gets `mode`, as `existing`
// says. A link at the path is replaced. The folder must exist. Errors are the system's text
// (base::whole_file_error_text).
[[nodiscard]] Result<void> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                   mode_t mode, ExistingMode existing = ExistingMode::Keep);

// Whether `name` has the form of the temporary files above.
[[nodiscard]] bool is_atomic_write_temporary(std::string_view name) noexcept;

// Removes from `folder` the temporary files of this process's user that no live writer holds:
// those of writers that were killed. `also_temporary`, when given, names further files of the
// folder's own scheme to judge the same way. Only for the program's own folders; failures are not
// reported (what cannot be removed now is tried again by the next sweep).
void remove_abandoned_temporaries(const std::filesystem::path& folder,
                                  const std::function<bool(std::string_view)>& also_temporary = {});

}  // namespace zarvi::platform
