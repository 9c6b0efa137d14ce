/*
 * Builds an engine from a model folder and hands it out through the shared cache.
 */
#include "reword/reword_engine.h"

#include "reword/reword_engine_cache.h"
#include "reword/reword_session_load.h"

namespace zarvi::reword {

Result<std::shared_ptr<RewordEngine>> reword_engine_load(const std::filesystem::path& folder) {
  auto tokenizer = Tokenizer::load(folder / "tokenizer.json");
  // Checked first, so a bad tokenizer ends the load before the session is loaded.
  if (!tokenizer) return fail("load tokenizer: " + tokenizer.error());
  RewordSession loaded = ZARVI_TRY(reword_session_load(reword_model_file(folder)));
  return std::make_shared<RewordEngine>(std::move(*tokenizer), std::move(loaded.session), loaded.shape);
}

Result<std::shared_ptr<RewordEngine>> reword_engine_get(const std::filesystem::path& folder) {
  // The loader is passed along and runs only when the folder has no entry.
  return reword_engine_cache().get(folder, reword_engine_load);
}

}  // namespace zarvi::reword
