/*
 * Keeps a bounded list of exported files and answers whether a path is on it. Both functions
 * resolve the path through canonical_export first, so different spellings or links to one file
 * compare equal and a file that has gone is an error. The file system is asked before the lock is
 * taken, so a slow disk does not hold up other users of the list.
 */
#include "desktop_integration/recent_exports.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/path_comparison.h"

namespace zarvi::desktop_integration {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPoisoned = "poisoned lock: another task failed inside";
constexpr std::string_view kNotNoted = "that path was not written by this Zarvi session";

// The absolute path with every link resolved; also the check that the file still exists.
// realpath itself rather than std::filesystem::canonical, which answers an empty path with its
// own EINVAL instead of the system's "No such file or directory".
Result<fs::path> canonical_export(std::string_view path) {
  const std::string text(path);
  // Given a null buffer, realpath allocates the result with malloc, hence the release through
  // free.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(text.c_str(), nullptr), &std::free);
  if (!resolved) {
    // Saved at once, because building the message may change errno.
    const int error = errno;
    return fail("saved export is unavailable: " + std::string(std::strerror(error)) + " (os error " +
                std::to_string(error) + ")");
  }
  return fs::path(resolved.get());
}

bool same_export(const fs::path& a, const fs::path& b) { return platform::same_path(a.native(), b.native()); }

}  // namespace

Result<void> note_export(RecentExports& exports, std::string_view path) {
  const fs::path canonical = ZARVI_TRY(canonical_export(path));
  std::error_code error;
  if (!fs::is_regular_file(canonical, error)) return fail("saved export is not a file");

  auto guard = exports.paths.lock(kPoisoned);
  if (!guard) return fail(std::move(guard).error());
  std::vector<fs::path>& paths = **guard;
  // Removing before appending keeps entries unique and in order of last use: A, B, C with A noted
  // again becomes B, C, A.
  std::erase_if(paths, [&](const fs::path& noted) { return same_export(noted, canonical); });
  paths.push_back(canonical);
  if (paths.size() > RecentExports::kLimit) {
    // With 33 entries, end minus 32 is index 1, so just the oldest, at index 0, goes.
    paths.erase(paths.begin(), paths.end() - static_cast<std::ptrdiff_t>(RecentExports::kLimit));
  }
  return {};
}

Result<fs::path> find_noted_export(RecentExports& exports, std::string_view path) {
  fs::path canonical = ZARVI_TRY(canonical_export(path));
  auto guard = exports.paths.lock(kPoisoned);
  if (!guard) return fail(std::string(kNotNoted));
  const std::vector<fs::path>& paths = **guard;
  const bool noted = std::ranges::any_of(paths, [&](const fs::path& p) { return same_export(p, canonical); });
  if (!noted) return fail(std::string(kNotNoted));
  return canonical;
}

}  // namespace zarvi::desktop_integration
