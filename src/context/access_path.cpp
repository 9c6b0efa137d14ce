#include "context/access_path.h"

#include <deque>
#include <string>
#include <system_error>

namespace zarvi::context {

namespace {

// The kernel's own limit (MAXSYMLINKS) on links followed while resolving one path.
constexpr int kMaxLinks = 40;

void push_front_components(std::deque<std::string>& pending, const std::filesystem::path& path) {
  std::deque<std::string> parts;
  for (const auto& part : path.relative_path()) parts.push_back(part.native());
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

}  // namespace

Result<void> reject_parent_traversal(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") {
      return fail("cannot traverse directory, rewrite the path without the use of `../`");
    }
    start = end + 1;
  }
  return {};
}

Result<std::filesystem::path> resolve_links(const std::filesystem::path& absolute) {
  namespace fs = std::filesystem;
  if (!absolute.is_absolute()) return fail("not an absolute path: " + absolute.native());

  std::deque<std::string> pending;
  push_front_components(pending, absolute);
  fs::path resolved = "/";
  bool missing = false;
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Only a link target brings ".." here. Climbing out of a folder that does not exist would
      // name a place the kernel never reaches through this path: refuse rather than guess.
      if (missing) return fail("link target climbs out of a missing folder: " + absolute.native());
      resolved = resolved.parent_path();
      continue;
    }
    fs::path next = resolved / part;
    if (missing) {
      resolved = std::move(next);
      continue;
    }
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(next, ec);
    if (ec || !fs::exists(status)) {
      // Not there yet (or not searchable by us, and so not by the command either).
      missing = true;
      resolved = std::move(next);
      continue;
    }
    if (!fs::is_symlink(status)) {
      resolved = std::move(next);
      continue;
    }
    if (++links > kMaxLinks) return fail("too many levels of symbolic links: " + absolute.native());
    const fs::path target = fs::read_symlink(next, ec);
    if (ec) return fail("cannot read link " + next.native() + ": " + ec.message());
    if (target.is_absolute()) resolved = "/";
    push_front_components(pending, target);
  }
  return resolved;
}

}  // namespace zarvi::context
