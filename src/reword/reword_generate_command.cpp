/*
 * Checks a page call and hands the slow generation to the runtime. Arguments, folder and staged
 * files are tested in that order; each failure rejects the call and returns, so no later step runs
 * and no second answer is sent.
 */
#include "reword/reword_generate_command.h"

#include <string>
#include <utility>
#include <vector>

#include "reword/reword_generate.h"
#include "reword/reword_generate_args.h"
#include "reword/reword_model_dir.h"
#include "reword/reword_probe.h"
#include "shell/answer_blocking.h"

namespace zarvi::reword {

namespace fs = std::filesystem;

void reword_generate_command(shell::App& app, shell::Invocation& call) {
  Result<RewordGenerateArgs> args = read_reword_generate_args(call.args());
  if (!args) return call.responder().reject(std::move(args).error());
  Result<fs::path> model_dir = reword_model_dir(app.app_data_dir());
  if (!model_dir) return call.responder().reject(std::move(model_dir).error());
  // Refused before any engine is looked up, so an unstaged model never reaches ONNX Runtime.
  if (!reword_probe(*model_dir)) return call.responder().reject("reword model not on disk - stage it first");

  // The strings and the path are moved out, so args and model_dir must not be read for them below.
  RewordRequest request{.model_folder = std::move(*model_dir),
                        .system = std::move(args->system),
                        .sentence = std::move(args->sentence),
                        .count = args->count,
                        .max_new_tokens = args->max_new_tokens,
                        .temperature = args->temperature,
                        .top_p = args->top_p};
  // The task owns its request and the responder, so `call` must not be answered after this.
  shell::answer_blocking(
      app.runtime(), std::move(call.responder()), "reword task panicked: ",
      [request = std::move(request)] { return reword_generate_blocking(request); },
      [](shell::Responder& responder, std::vector<std::string> rewordings) {
        responder.resolve(nlohmann::json(std::move(rewordings)));
      });
}

}  // namespace zarvi::reword
