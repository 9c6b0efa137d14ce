// HotFolder: managed state of the graphical run for the watched hot folder. The watcher comes with
// the hot-folder feature; until then the state holds none, as it does at every start.
#pragma once

#include <memory>

#include "base/poisonable.h"

namespace zarvi::desktop_integration {

class HotFolderWatcher;

struct HotFolder {
  // Set while a folder is watched. (A shared_ptr, so the type may stay incomplete here.)
  base::Poisonable<std::shared_ptr<HotFolderWatcher>> watcher;
};

}  // namespace zarvi::desktop_integration
