/*
 * Answers the page commands that test, fill and empty the model folder. Each resolves the folder
 * for itself and does its file work before it answers. A reject returns at once, so a call gets
 * one answer and nothing after the failed step runs.
 */
#include "reword/reword_staging_commands.h"

#include <string>
#include <string_view>
#include <utility>

#include "reword/reword_clear.h"
#include "reword/reword_engine_cache.h"
#include "reword/reword_model_dir.h"
#include "reword/reword_probe.h"
#include "reword/reword_put_file.h"

namespace zarvi::reword {

namespace fs = std::filesystem;

void reword_probe_command(shell::App& app, shell::Invocation& call) {
  Result<fs::path> model_dir = reword_model_dir(app.app_data_dir());
  if (!model_dir) return call.responder().reject(std::move(model_dir).error());
  call.responder().resolve(reword_probe(*model_dir));
}

void reword_put_file_command(shell::App& app, shell::Invocation& call) {
  // The name is judged before the payload, so a JSON call with a wrong name hears about the name.
  Result<std::string> name = reword_file_name(call.header("x-file"));
  if (!name) return call.responder().reject(std::move(name).error());
  if (!call.has_raw_body()) return call.responder().reject("reword_put_file expects a raw request body");
  Result<fs::path> model_dir = reword_model_dir(app.app_data_dir());
  if (!model_dir) return call.responder().reject(std::move(model_dir).error());

  const shell::Bytes& body = call.raw_body();
  // The view borrows the body's bytes without copying them, so the write has to finish while
  // `call` still holds the body.
  const std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
  const Result<void> written = reword_write_model_file(*model_dir, *name, bytes);
  if (!written) return call.responder().reject(written.error());
  call.responder().resolve_raw({});
}

void reword_clear_command(shell::App& app, shell::Invocation& call) {
  Result<fs::path> model_dir = reword_model_dir(app.app_data_dir());
  if (!model_dir) return call.responder().reject(std::move(model_dir).error());
  // The engine is dropped before its files go. If the removal then fails, the engine stays
  // forgotten although files may remain.
  reword_engine_cache().remove(*model_dir);
  const Result<void> removed = reword_remove_model_dir(*model_dir);
  if (!removed) return call.responder().reject(removed.error());
  call.responder().resolve(nullptr);
}

}  // namespace zarvi::reword
