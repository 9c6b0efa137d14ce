// A path text cut before its last component: the folder that holds the entry, and the entry's
// name as it is spelt. Two spellings of one path (see path_comparison.h) give folders that name
// the same folder and the same name.
#pragma once

#include <string>
#include <string_view>

namespace zarvi::platform {

struct FolderAndName {
  std::string folder;  // "." for a bare name, "/" for an entry of the root
  std::string name;    // keeps trailing "/", so that opening it still asks for a folder
};

[[nodiscard]] FolderAndName split_last_component(std::string_view path);

}  // namespace zarvi::platform
