#include "reword/reword_engine_cache.h"

namespace zarvi::reword {

RewordEngineCache& reword_engine_cache() {
  // Never destroyed: generations on detached blocking threads may still hold it at exit.
  static RewordEngineCache* const cache = new RewordEngineCache();
  return *cache;
}

}  // namespace zarvi::reword
