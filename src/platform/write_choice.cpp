#include "platform/write_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace zarvi::platform {

namespace {

bool is_member_of(gid_t group) {
  if (group == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  if (got < 0) return false;
  groups.resize(static_cast<std::size_t>(got));
  return std::ranges::find(groups, group) != groups.end();
}

}  // namespace

WriteDecision choose_write(const TargetFacts& facts, const AtomicWriteOptions& options) noexcept {
  using enum WriteChoice;
  using enum WriteReason;
  const bool may_write_in_place = options.in_place == InPlace::WhenNotReplaceable;
  switch (facts.entry) {
    case TargetFacts::Entry::Absent:
      if (facts.names_a_file) return {Rename, NewFile};
      return {Refuse, NoFile, EISDIR};  // what open(2) says of "dir/"
    case TargetFacts::Entry::Unreachable:
      return {Refuse, NoFile, facts.error};
    case TargetFacts::Entry::Link:
      if (options.link == LinkAtPath::Refuse) return {Refuse, LinkRefused, ELOOP};
      if (options.link == LinkAtPath::Replace) return {Rename, LinkReplaced};
      // LinkAtPath::Follow: the chain was followed before; a link found at its end was put there since.
      return may_write_in_place ? WriteDecision{InPlace, NotRegular} : WriteDecision{Rename, NotRegularReplaced};
    case TargetFacts::Entry::Other:
      return may_write_in_place ? WriteDecision{InPlace, NotRegular} : WriteDecision{Rename, NotRegularReplaced};
    case TargetFacts::Entry::Regular:
      break;
  }
  // A write the kernel would refuse is refused, whichever way it would have gone.
  if (facts.write_access != 0) return {Refuse, NotWritable, facts.write_access};
  if (options.append) return {InPlace, Append};
  if (!facts.owned) {
    // The new file could not be given back to the owner; a secret must not sit in a file whose
    // owner decides who reads it.
    if (options.existing == ExistingMode::Replace) return {Refuse, SecretOfOtherOwner, EPERM};
    return {InPlace, OtherOwner};
  }
  if (facts.links > 1) return {InPlace, MoreNames};
  // A file whose bits are forced keeps nothing of the old one, its group included.
  if (!facts.group_kept && options.existing == ExistingMode::Keep) return {InPlace, OtherGroup};
  return {Rename, OwnFile};
}

TargetFacts examine_target(const std::filesystem::path& path) {
  TargetFacts facts;
  const std::filesystem::path name = path.filename();
  facts.names_a_file = !name.empty() && name != "." && name != "..";
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0) {
    facts.entry = errno == ENOENT ? TargetFacts::Entry::Absent : TargetFacts::Entry::Unreachable;
    facts.error = errno;
    return facts;
  }
  if (S_ISLNK(found.st_mode)) {
    facts.entry = TargetFacts::Entry::Link;
    return facts;
  }
  if (!S_ISREG(found.st_mode)) {
    facts.entry = TargetFacts::Entry::Other;
    return facts;
  }
  facts.entry = TargetFacts::Entry::Regular;
  // The kernel's own answer covers the mode, ACLs, an immutable flag and a read-only mount.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) facts.write_access = errno;
  const uid_t writer = ::geteuid();
  facts.owned = writer == 0 || found.st_uid == writer;
  facts.group_kept = writer == 0 || is_member_of(found.st_gid);
  facts.links = found.st_nlink;
  return facts;
}

}  // namespace zarvi::platform
