/*
 * Turns scope lists into allow and deny entries and tests paths against them. create() parses each
 * configured value once, replacing its variable, and stops at the first bad one. Both resolve()
 * forms refuse ".." in the text they are given and then share check(), which resolves links in the
 * path and asks covers() about each list. Entry folders are resolved again at every check, so the
 * outcome follows the file system as it is then.
 */
#include "context/access_fs_scope.h"

#include <algorithm>
#include <string>

#include "context/access_path.h"

namespace zarvi::context {

namespace {

constexpr std::string_view kBeneath = "/**";

// Resolved paths are "/" or "/a/b" with no trailing separator, so plain text comparison is exact;
// the separator test keeps "saved-state-evil" out of "saved-state/**".
bool is_beneath(const std::string& path, const std::string& folder) {
  // The length test rejects the folder itself and keeps the index below in range. For "/a/b":
  // "/a/b/c" passes, "/a/b" and "/a/bc" do not.
  if (path.size() <= folder.size() || !path.starts_with(folder)) return false;
  // The root already ends in the separator, so the byte after it belongs to a name and needs no
  // test.
  return folder == "/" || path[folder.size()] == '/';
}

Result<std::filesystem::path> substitute_variable(std::string_view pattern,
                                                  const ScopeFolders& folders) {
  if (!pattern.starts_with('$')) return std::filesystem::path(pattern);
  // A pattern that is only a variable has no "/": find() gives npos, and the minimum turns that
  // into the whole length.
  const std::size_t end = std::min(pattern.find('/'), pattern.size());
  const std::string_view name = pattern.substr(0, end);
  const std::filesystem::path* folder = nullptr;
  if (name == "$APPDATA") folder = &folders.app_data;
  if (name == "$DOWNLOAD") folder = &folders.download;
  if (folder == nullptr) return fail("unknown path variable " + std::string(name));
  if (!folder->is_absolute()) {
    return fail("the folder for " + std::string(name) + " is not absolute: " + folder->native());
  }
  // Joined as text because the rest begins with "/", and the path operator "/" would take it as
  // absolute and drop the folder. "$DOWNLOAD/Zarvi" with "/home/u/Downloads" gives
  // "/home/u/Downloads/Zarvi".
  return std::filesystem::path(folder->native() + std::string(pattern.substr(end)));
}

}  // namespace

Result<FsScope::Entry> FsScope::parse_entry(const nlohmann::json& value,
                                            const ScopeFolders& folders) {
  const auto path = value.is_object() ? value.find("path") : value.end();
  if (!value.is_object() || path == value.end() || !path->is_string()) {
    return fail("fs scope entry without a \"path\" text: " + value.dump());
  }
  std::string_view pattern = path->get_ref<const std::string&>();
  // Copied before the suffix is cut, so errors quote the pattern as configured.
  const std::string context = "fs scope entry \"" + std::string(pattern) + "\": ";

  Reach reach = Reach::Itself;
  if (pattern.ends_with(kBeneath)) {
    reach = Reach::Beneath;
    pattern.remove_suffix(kBeneath.size());
    if (pattern.empty()) pattern = "/";
  }
  if (pattern.find_first_of("*?[]{}") != std::string_view::npos) {
    return fail(context + "only a trailing \"/**\" wildcard is supported");
  }
  if (!reject_parent_traversal(pattern)) return fail(context + "\"..\" is not allowed");
  auto folder = substitute_variable(pattern, folders);
  if (!folder) return fail(context + folder.error());
  if (!folder->is_absolute()) return fail(context + "not an absolute path");
  return Entry{.folder = std::move(folder).value(), .reach = reach};
}

Result<FsScope> FsScope::create(const ScopeLists& lists, const ScopeFolders& folders) {
  std::vector<Entry> allow;
  std::vector<Entry> deny;
  for (const auto& value : lists.allow) allow.push_back(ZARVI_TRY(parse_entry(value, folders)));
  // A bad deny entry fails the whole scope; skipping it would silently widen what is allowed.
  for (const auto& value : lists.deny) deny.push_back(ZARVI_TRY(parse_entry(value, folders)));
  return FsScope(std::move(allow), std::move(deny));
}

// An empty list covers nothing, so a scope without allow entries refuses every path.
bool FsScope::covers(const std::vector<Entry>& entries, const std::filesystem::path& resolved) {
  for (const Entry& entry : entries) {
    // A folder that cannot be resolved (a link loop) is compared as written: no resolved path lies
    // beneath a looping link, and a deny entry must not lapse because of one.
    const auto resolved_folder = resolve_links(entry.folder);
    const std::filesystem::path folder =
        resolved_folder ? *resolved_folder : entry.folder.lexically_normal();
    const bool hit = entry.reach == Reach::Itself ? resolved == folder
                                                  : is_beneath(resolved.native(), folder.native());
    if (hit) return true;
  }
  return false;
}

Result<std::filesystem::path> FsScope::check(std::string_view as_given,
                                             const std::filesystem::path& joined) const {
  const auto forbidden = [as_given] { return fail("forbidden path: " + std::string(as_given)); };
  // A NUL byte would cut the path short in the system call: what is checked is not what is used.
  if (as_given.find('\0') != std::string_view::npos || !joined.is_absolute()) return forbidden();
  const auto resolved = resolve_links(joined);
  // Deny wins over allow, whatever the order or depth of the entries.
  if (!resolved || !covers(allow_, *resolved) || covers(deny_, *resolved)) return forbidden();
  return *resolved;
}

Result<std::filesystem::path> FsScope::resolve(std::string_view path) const {
  ZARVI_TRY(reject_parent_traversal(path));
  return check(path, std::filesystem::path(path));
}

Result<std::filesystem::path> FsScope::resolve(const std::filesystem::path& base,
                                               std::string_view path) const {
  // Tests only the page's part, before the join, and errors quote that part without the base.
  ZARVI_TRY(reject_parent_traversal(path));
  return check(path, base / std::filesystem::path(path));
}

}  // namespace zarvi::context
