// The engine cache over a stand-in engine: one load per folder however many ask at once, no
// memory of failed loads, removal that leaves running holders their engine, and the poison mark.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "reword/reword_engine_cache.h"

namespace zarvi::reword {
namespace {

namespace fs = std::filesystem;

struct StubEngine {
  int serial;
};

using Cache = EngineCache<StubEngine>;

// Counts its loads; each load gives a new engine numbered by the count.
struct CountingLoader {
  std::atomic<int> loads{0};
  Cache::Loader loader() {
    return [this](const fs::path&) -> Result<Cache::EngineRef> {
      return std::make_shared<StubEngine>(StubEngine{++loads});
    };
  }
};

TEST(RewordEngineCache, LoadsOnceForTwoConcurrentRequests) {
  Cache cache;
  std::atomic<int> loads{0};
  std::promise<void> loading;
  std::promise<void> finish;
  std::shared_future<void> finish_signal = finish.get_future().share();
  const Cache::Loader slow_loader = [&](const fs::path&) -> Result<Cache::EngineRef> {
    if (++loads == 1) {
      loading.set_value();
      finish_signal.wait();
    }
    return std::make_shared<StubEngine>(StubEngine{loads});
  };
  const fs::path folder = "/data/models/reword/m";
  auto first = std::async(std::launch::async, [&] { return cache.get(folder, slow_loader); });
  loading.get_future().wait();
  // The first load is under way and holds the cache: whether the second request reaches the lock
  // before the load ends or after, it must find the loaded engine rather than load again.
  auto second = std::async(std::launch::async, [&] { return cache.get(folder, slow_loader); });
  finish.set_value();
  const Result<Cache::EngineRef> a = first.get();
  const Result<Cache::EngineRef> b = second.get();
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(loads.load(), 1);
}

TEST(RewordEngineCache, KeysFoldersAsPathsAndKeepsFailedLoadsOut) {
  Cache cache;
  CountingLoader counting;
  const Cache::Loader failing = [](const fs::path& folder) -> Result<Cache::EngineRef> {
    return fail("load tokenizer: no file in " + folder.string());
  };
  const Result<Cache::EngineRef> refused = cache.get("/m/a", failing);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "load tokenizer: no file in /m/a");

  const Result<Cache::EngineRef> loaded = cache.get("/m/a", counting.loader());
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  // The same folder written with a doubled separator is the same key; another folder is not.
  const Result<Cache::EngineRef> again = cache.get("/m//a", counting.loader());
  const Result<Cache::EngineRef> other = cache.get("/m/b", counting.loader());
  ASSERT_TRUE(again.has_value() && other.has_value());
  EXPECT_EQ(*again, *loaded);
  EXPECT_NE(*other, *loaded);
  EXPECT_EQ(counting.loads.load(), 2);
}

TEST(RewordEngineCache, RemovalLeavesAHolderItsEngineAndTheNextRequestLoadsAgain) {
  Cache cache;
  CountingLoader counting;
  Result<Cache::EngineRef> held = cache.get("/m/a", counting.loader());
  ASSERT_TRUE(held.has_value());
  const std::weak_ptr<StubEngine> watch = *held;

  cache.remove("/m/a");
  cache.remove("/m/never-loaded");
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ((*held)->serial, 1);

  const Result<Cache::EngineRef> fresh = cache.get("/m/a", counting.loader());
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ((*fresh)->serial, 2);
  held->reset();
  EXPECT_TRUE(watch.expired());
}

TEST(RewordEngineCache, ALoaderThatThrowsPoisonsTheCacheForGood) {
  Cache cache;
  CountingLoader counting;
  ASSERT_TRUE(cache.get("/m/a", counting.loader()).has_value());
  const Cache::Loader throwing = [](const fs::path&) -> Result<Cache::EngineRef> {
    throw std::runtime_error("broken model");
  };
  EXPECT_THROW((void)cache.get("/m/b", throwing), std::runtime_error);

  for (const char* folder : {"/m/a", "/m/b"}) {
    const Result<Cache::EngineRef> refused = cache.get(folder, counting.loader());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "engine cache poisoned");
  }
  cache.remove("/m/a");  // no error, nothing removed
  EXPECT_EQ(counting.loads.load(), 1);
}

}  // namespace
}  // namespace zarvi::reword
