// The file-system plugin's scope: the folders its commands may touch, from the "fs" scope lists of
// the access table with "$APPDATA" and "$DOWNLOAD" replaced by the folders given. A path is
// compared after every link in it (and in the scope folders) is resolved, so a link inside the
// scope cannot lead a command outside it.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "context/access_table.h"

namespace zarvi::context {

struct ScopeFolders {
  std::filesystem::path app_data;  // "$APPDATA": the roaming application-data folder
  std::filesystem::path download;  // "$DOWNLOAD": the user's Downloads folder
};

class FsScope {
 public:
  // Reads entries of the form {"path": "<pattern>"}: a pattern names a folder (or file) itself, or,
  // ending in "/**", everything beneath it at any depth. A pattern may begin with "$APPDATA" or
  // "$DOWNLOAD" and must be absolute after that; other wildcards, other variables and ".." fail.
  [[nodiscard]] static Result<FsScope> create(const ScopeLists& lists, const ScopeFolders& folders);

  // Checks a path argument and returns the resolved path the command should use. A path with a
  // ".." component fails with the traversal message (an argument error for the caller to prefix);
  // a relative path, or one that no allow entry (or a deny entry) covers, fails with
  // "forbidden path: " and the path as given.
  [[nodiscard]] Result<std::filesystem::path> resolve(std::string_view path) const;

  // The same for a path the page gave relative to a base folder that the caller names (an absolute
  // path ignores the base). The base itself is trusted; the joined path is checked as above.
  [[nodiscard]] Result<std::filesystem::path> resolve(const std::filesystem::path& base,
                                                      std::string_view path) const;

 private:
  enum class Reach { Itself, Beneath };
  struct Entry {
    std::filesystem::path folder;  // as configured; resolved at each check (it may appear later)
    Reach reach;
  };

  FsScope(std::vector<Entry> allow, std::vector<Entry> deny)
      : allow_(std::move(allow)), deny_(std::move(deny)) {}

  [[nodiscard]] static Result<Entry> parse_entry(const nlohmann::json& value,
                                                 const ScopeFolders& folders);
  [[nodiscard]] static bool covers(const std::vector<Entry>& entries,
                                   const std::filesystem::path& resolved);
  [[nodiscard]] Result<std::filesystem::path> check(std::string_view as_given,
                                                    const std::filesystem::path& joined) const;

  std::vector<Entry> allow_;
  std::vector<Entry> deny_;
};

}  // namespace zarvi::context
