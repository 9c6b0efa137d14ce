#include "reword/reword_session_load.h"

#include "base/file_read.h"
#include "reword/ort/session_options.h"

namespace zarvi::reword {

std::filesystem::path reword_model_file(const std::filesystem::path& model_folder) {
  return model_folder / "onnx" / "model_q4.onnx";
}

Result<RewordSession> reword_session_load(const std::filesystem::path& model_file) {
  // ONNX Runtime opens the file by its name and would wait on a FIFO for ever: what is there is
  // looked at first without waiting. (Everything else, a missing file included, ONNX Runtime
  // answers in its own words.)
  if (auto file = base::open_regular_file(model_file.native());
      !file && file.error().kind == base::FileReadError::Kind::NotRegular) {
    return fail("load model: " + base::not_regular_file_text(model_file.string()));
  }
  auto options = ort::make_session_options();
  if (!options) return fail("ort builder: " + options.error());
  auto session = ort::Session::create(**options, model_file);
  if (!session) return fail("load model: " + session.error());
  const RewordCacheShape shape = reword_cache_shape(session->inputs());
  if (shape.layer_count == 0) return fail("model has no past_key_values inputs - not a merged decoder export");
  return RewordSession{.session = std::move(*session), .shape = shape};
}

}  // namespace zarvi::reword
