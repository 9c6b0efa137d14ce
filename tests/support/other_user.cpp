/*
 * Finds out whether an id is free, drops a forked child to it and hands files over to it; one
 * number serves as both user and group id throughout.
 */
#include "support/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace zarvi::testing {

namespace fs = std::filesystem;

bool unused(uid_t id) { return ::getpwuid(id) == nullptr && ::getgrgid(id) == nullptr; }

Result<ChildProcess> fork_as_user(uid_t id, const std::function<int()>& body) {
  return ChildProcess::fork_running([&] {
    // The user id goes last, since giving up user 0 also gives up the right to change the groups.
    // Exit code 125 reports a failed drop.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 || ::setresuid(id, id, id) != 0) return 125;
    return body();
  });
}

void give_to(const fs::path& path, uid_t id) {
  const auto give = [id](const fs::path& one) {
    if (::lchown(one.c_str(), id, id) != 0) throw std::runtime_error("cannot give " + one.string() + " away");
  };
  give(path);
  // symlink_status does not follow links, so a link to a folder is handed over itself but not
  // descended into.
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) give(entry.path());
}

}  // namespace zarvi::testing
