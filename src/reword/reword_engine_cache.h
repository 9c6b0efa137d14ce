// The loaded rewording engines of this process, one per model folder. The first request for a
// folder loads its engine under the cache lock (so concurrent requests wait and then share it);
// reword_clear drops an entry, while a generation that holds the engine keeps it to its end.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/poisonable.h"
#include "base/result.h"

namespace zarvi::reword {

class RewordEngine;

inline constexpr std::string_view kEngineCachePoisoned = "engine cache poisoned";

// Written over the engine type so that the cache can be tried with a stand-in engine.
template <class Engine>
class EngineCache {
 public:
  using EngineRef = std::shared_ptr<Engine>;
  using Loader = std::function<Result<EngineRef>(const std::filesystem::path& folder)>;

  EngineCache() = default;
  EngineCache(const EngineCache&) = delete;
  EngineCache& operator=(const EngineCache&) = delete;

  // The folder's engine, loaded by `loader` when the cache has none. The load runs under the cache
  // lock; a failed load leaves nothing behind and its message is given unchanged. A loader that
  // throws poisons the cache: from then on every get answers "engine cache poisoned".
  [[nodiscard]] Result<EngineRef> get(const std::filesystem::path& folder, const Loader& loader) {
    auto engines = ZARVI_TRY(engines_.lock(kEngineCachePoisoned));
    if (const auto found = engines->find(folder); found != engines->end()) return found->second;
    EngineRef engine = ZARVI_TRY(loader(folder));
    engines->emplace(folder, engine);
    return engine;
  }

  // Drops the folder's entry. A poisoned cache removes nothing and reports nothing: clearing the
  // model from disk goes on regardless.
  void remove(const std::filesystem::path& folder) {
    EngineRef dropped;
    {
      auto engines = engines_.lock(kEngineCachePoisoned);
      if (!engines) return;
      const auto found = (*engines)->find(folder);
      if (found == (*engines)->end()) return;
      dropped = std::move(found->second);
      (*engines)->erase(found);
    }
    // The last reference (if it is) goes outside the lock: releasing a session can take a while.
  }

 private:
  // std::filesystem::path orders component by component.
  base::Poisonable<std::map<std::filesystem::path, EngineRef>> engines_;
};

using RewordEngineCache = EngineCache<RewordEngine>;

// The one cache of the process, made empty on first use and kept until the process ends.
[[nodiscard]] RewordEngineCache& reword_engine_cache();

}  // namespace zarvi::reword
