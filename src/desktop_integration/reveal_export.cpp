#include "desktop_integration/reveal_export.h"

#include "platform/default_handler.h"
#include "platform/file_manager_reveal.h"

namespace zarvi::desktop_integration {

Result<void> reveal_export(RecentExports& exports, std::string_view path) {
  const std::filesystem::path file = ZARVI_TRY(find_noted_export(exports, path));
  if (platform::show_in_file_manager(file) == platform::FileManagerReached::Yes) return {};
  // Without a file manager on the bus the folder is the best the desktop can show.
  return platform::open_with_default_handler(file.parent_path().string());
}

}  // namespace zarvi::desktop_integration
