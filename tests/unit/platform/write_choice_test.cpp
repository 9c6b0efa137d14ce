// The one rule for how a whole-file write reaches its target, as a table: what was found at the
// path and how the caller writes, against the choice and its reason.
#include "platform/write_choice.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace zarvi::platform {
namespace {

using Entry = TargetFacts::Entry;
using enum WriteChoice;
using enum WriteReason;

constexpr AtomicWriteOptions kProgramsFile{.mode = 0644};
// Replace means that the permissions of an existing file do not carry over. This also changes the
// choice for a file of another owner or group, as the table shows.
constexpr AtomicWriteOptions kSecret{.mode = 0600, .existing = ExistingMode::Replace};
// The page's options turn down a link at the path, whereas the program's own options let the link
// itself be replaced.
constexpr AtomicWriteOptions kPagesFile{.link = LinkAtPath::Refuse, .in_place = InPlace::WhenNotReplaceable};
constexpr AtomicWriteOptions kPagesAppend{
    .link = LinkAtPath::Refuse, .in_place = InPlace::WhenNotReplaceable, .append = true};

// Only the kind of entry is set. The defaults of the other facts have to describe a writable file
// of the writer's with one name, or the rows that expect OwnFile would fail.
constexpr TargetFacts kOwnFile{.entry = Entry::Regular};

// Changes a copy, so each set of facts differs from kOwnFile only in what its lambda sets. The
// parameter is a plain function pointer, so these lambdas cannot capture anything.
TargetFacts own_file_but(void (*change)(TargetFacts&)) {
  TargetFacts facts = kOwnFile;
  change(facts);
  return facts;
}

TEST(WriteChoice, RenamesOnlyWhereTheNewFileIsTheOneAWriteInPlaceWouldGive) {
  // write_access holds an errno value, and a refusal passes that same value on: EACCES here and
  // EPERM for the immutable file.
  const TargetFacts read_only = own_file_but([](TargetFacts& f) { f.write_access = EACCES; });
  const TargetFacts immutable = own_file_but([](TargetFacts& f) { f.write_access = EPERM; });
  const TargetFacts others = own_file_but([](TargetFacts& f) { f.owned = false; });
  // Two obstacles at once show the order of the checks: lack of write access is decided before
  // ownership, so the result is NotWritable and not OtherOwner.
  const TargetFacts others_read_only = own_file_but([](TargetFacts& f) {
    f.owned = false;
    f.write_access = EACCES;
  });
  // A rename would give only one of the two names the new content and leave the other with the
  // old, so such a file is written in place.
  const TargetFacts two_names = own_file_but([](TargetFacts& f) { f.links = 2; });
  // A renamed file would lose its group here, so ordinary writes stay in place. A secret is
  // renamed all the same: its mode 0600 grants the group nothing that could be lost.
  const TargetFacts foreign_group = own_file_but([](TargetFacts& f) { f.group_kept = false; });
  struct Case {
    const char* what;
    TargetFacts facts;
    AtomicWriteOptions options;
    WriteDecision decision;
  };
  // Append is the reason only once the file is known to be writable; a read-only file refuses it
  // with EACCES. A secret is refused for another user's file, since that owner would control the
  // file holding it, but is still written in place where the writer's own file has two names.
  // Decisions that do not refuse leave the error at its default, and that is compared too.
  const Case cases[] = {
      {"a new name", {.entry = Entry::Absent}, kUserNamedFile, {Rename, NewFile}},
      {"a folder's name (\"dir/\")", {.entry = Entry::Absent, .names_a_file = false}, kPagesFile, {Refuse, NoFile, EISDIR}},
      {"a folder on the way that is a file", {.entry = Entry::Unreachable, .error = ENOTDIR}, kProgramsFile,
       {Refuse, NoFile, ENOTDIR}},
      {"the writer's own file", kOwnFile, kUserNamedFile, {Rename, OwnFile}},
      {"the writer's own file, a secret", kOwnFile, kSecret, {Rename, OwnFile}},
      {"an append", kOwnFile, kPagesAppend, {InPlace, Append}},

      {"a read-only file (mode or ACL)", read_only, kUserNamedFile, {Refuse, NotWritable, EACCES}},
      {"a read-only file, the page's", read_only, kPagesFile, {Refuse, NotWritable, EACCES}},
      {"a read-only file, the program's own", read_only, kProgramsFile, {Refuse, NotWritable, EACCES}},
      {"a read-only file, appended to", read_only, kPagesAppend, {Refuse, NotWritable, EACCES}},
      {"an immutable file", immutable, kUserNamedFile, {Refuse, NotWritable, EPERM}},

      {"another user's writable file", others, kUserNamedFile, {InPlace, OtherOwner}},
      {"another user's writable file, the program's own", others, kProgramsFile, {InPlace, OtherOwner}},
      {"another user's file, a secret", others, kSecret, {Refuse, SecretOfOtherOwner, EPERM}},
      {"another user's read-only file", others_read_only, kUserNamedFile, {Refuse, NotWritable, EACCES}},
      {"a file of two names", two_names, kUserNamedFile, {InPlace, MoreNames}},
      {"a file of two names, the page's", two_names, kPagesFile, {InPlace, MoreNames}},
      {"a file of two names, a secret", two_names, kSecret, {InPlace, MoreNames}},
      {"a file of a group the writer is not in", foreign_group, kUserNamedFile, {InPlace, OtherGroup}},
      {"a file of a group the writer is not in, a secret", foreign_group, kSecret, {Rename, OwnFile}},

      {"a link, the page's", {.entry = Entry::Link}, kPagesFile, {Refuse, LinkRefused, ELOOP}},
      {"a link, the program's own", {.entry = Entry::Link}, kProgramsFile, {Rename, LinkReplaced}},
      {"a FIFO or device, an export", {.entry = Entry::Other}, kUserNamedFile, {InPlace, NotRegular}},
      {"a FIFO or device, the program's own", {.entry = Entry::Other}, kProgramsFile, {Rename, NotRegularReplaced}},
  };
  for (const Case& c : cases) {
    const WriteDecision got = choose_write(c.facts, c.options);
    // The choice and the reason are scoped enums, which do not print as numbers by themselves,
    // hence the casts.
    EXPECT_EQ(got, c.decision) << c.what << ": got choice " << static_cast<int>(got.choice) << ", reason "
                               << static_cast<int>(got.reason) << ", error " << got.error;
  }
}

}  // namespace
}  // namespace zarvi::platform
