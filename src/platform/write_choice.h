// How a whole-file write reaches its target: a new file renamed over it, the existing file written
// in place, or no write at all. A rename gives the path a new file: one that the writer owns, with
// one name, made by the writer. Where that is not the file the user would get from writing it in
// place (someone else's file, a file with more names, a file the writer may not write), the rename
// is not used. The choice is made from what examining the path found, by one table
// (`choose_write`), apart from the system calls that find it (`examine_target`).
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "platform/atomic_file.h"

namespace zarvi::platform {

struct TargetFacts {
  enum class Entry {
    Absent,       // no entry at the path (lstat: ENOENT)
    Unreachable,  // lstat failed otherwise (a folder on the way cannot be searched, is no folder, …)
    Link,         // a symbolic link
    Regular,
    Other,        // a folder, FIFO, device or socket
  };
  Entry entry = Entry::Absent;
  int error = 0;              // Unreachable: lstat's errno
  bool names_a_file = true;   // the last component can be a file's name (not "dir/", "." or "..")
  // For a regular file:
  int write_access = 0;       // 0 when the kernel lets the writer write it, else the errno it gives
  bool owned = true;          // the writer is its owner, or the superuser
  bool group_kept = true;     // its group is one the writer may give a file, or the writer is the superuser
  nlink_t links = 1;
};

enum class WriteChoice { Rename, InPlace, Refuse };

enum class WriteReason {
  NewFile,           // Rename: nothing is at the path yet
  OwnFile,           // Rename: the writer's own writable file with one name (any file, for the superuser)
  LinkReplaced,      // Rename: the link at the path gives way to the file (LinkAtPath::Replace)
  NotRegularReplaced,  // Rename: what is there is not a regular file and may only be replaced (InPlace::Never)
  Append,            // InPlace: the bytes go to the end of the existing file
  NotRegular,        // InPlace: a device, FIFO or folder is written as it is (InPlace::WhenNotReplaceable)
  OtherOwner,        // InPlace: a rename would give the file to the writer
  OtherGroup,        // InPlace: a rename would give the file the writer's group
  MoreNames,         // InPlace: a rename would part the file from its other names (hard links)
  LinkRefused,       // Refuse (ELOOP): a link at the path, under LinkAtPath::Refuse
  NotWritable,       // Refuse: the writer may not write the file (its mode, an ACL, an immutable flag, …)
  SecretOfOtherOwner,  // Refuse (EPERM): a file whose mode is forced is never written into another's file
  NoFile,            // Refuse: the path cannot name a file, or cannot be reached (the error open would give)
};

struct WriteDecision {
  WriteChoice choice;
  WriteReason reason;
  int error = 0;  // Refuse: the errno the write fails with

  friend bool operator==(const WriteDecision&, const WriteDecision&) = default;
};

// The one rule: from what was found at the path and how the caller writes it.
[[nodiscard]] WriteDecision choose_write(const TargetFacts& facts, const AtomicWriteOptions& options) noexcept;

// Examines `path` (lstat; for a regular file, the kernel's answer to writing it for the process's
// effective ids, and its owner, group and links).
[[nodiscard]] TargetFacts examine_target(const std::filesystem::path& path);

}  // namespace zarvi::platform
