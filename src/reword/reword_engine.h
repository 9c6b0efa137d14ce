// One loaded rewording model: the tokenizer and the ONNX Runtime session of a model folder with
// the shape of its key-value cache. Shared by reference count between the engine cache and the
// generations that run on it; nothing changes after the load.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/poisonable.h"
#include "base/result.h"
#include "reword/ort/session.h"
#include "reword/reword_cache_shape.h"
#include "reword/tokenizer/tokenizer.h"

namespace zarvi::reword {

inline constexpr std::string_view kSessionLockPoisoned = "session lock poisoned";

class RewordEngine {
 public:
  using SessionGuard = base::Poisonable<ort::Session>::Guard;

  RewordEngine(Tokenizer tokenizer, ort::Session session, RewordCacheShape shape)
      : tokenizer_(std::move(tokenizer)), session_(std::move(session)), shape_(shape) {}
  RewordEngine(const RewordEngine&) = delete;
  RewordEngine& operator=(const RewordEngine&) = delete;

  [[nodiscard]] const Tokenizer& tokenizer() const noexcept { return tokenizer_; }
  [[nodiscard]] const RewordCacheShape& shape() const noexcept { return shape_; }

  // The session, held for a whole generation so that one generation at a time runs on it. A
  // holder that left by an exception makes this "session lock poisoned" for good.
  [[nodiscard]] Result<SessionGuard> lock_session() { return session_.lock(kSessionLockPoisoned); }

 private:
  const Tokenizer tokenizer_;
  base::Poisonable<ort::Session> session_;
  const RewordCacheShape shape_;
};

// Loads the folder's "tokenizer.json" ("load tokenizer: {e}") and then its merged decoder (the
// session load's messages).
[[nodiscard]] Result<std::shared_ptr<RewordEngine>> reword_engine_load(const std::filesystem::path& folder);

// The folder's engine from the process's engine cache, loaded there on first use.
[[nodiscard]] Result<std::shared_ptr<RewordEngine>> reword_engine_get(const std::filesystem::path& folder);

}  // namespace zarvi::reword
