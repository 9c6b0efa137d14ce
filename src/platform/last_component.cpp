/*
 * Works on the text alone, scanning back from the end past trailing slashes, the name and the
 * slashes before it.
 */
#include "platform/last_component.h"

namespace zarvi::platform {

FolderAndName split_last_component(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return {.folder = path.empty() ? "." : "/", .name = "."};
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string_view::npos) return {.folder = ".", .name = std::string(path)};
  std::size_t folder_end = slash;
  while (folder_end > 0 && path[folder_end - 1] == '/') --folder_end;
  // For "a//b/" slash is 2 and folder_end drops to 1, giving "a" and "b/".
  return {.folder = folder_end == 0 ? "/" : std::string(path.substr(0, folder_end)),
          .name = std::string(path.substr(slash + 1))};
}

}  // namespace zarvi::platform
