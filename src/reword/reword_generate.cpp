/*
 * Turns a request into several sampled texts. The prompt is encoded and run once, and each
 * alternative then loops on its own copy of that state: sample a token, feed it back, take the new
 * logits and cache. The session stays locked throughout, so the steps of two generations on one
 * engine cannot interleave.
 */
#include "reword/reword_generate.h"

#include <utility>

#include "reword/reword_decode_step.h"
#include "reword/reword_past.h"
#include "reword/reword_sampler.h"

namespace zarvi::reword {

std::string reword_prompt(std::string_view system, std::string_view sentence) {
  std::string prompt = "<|im_start|>system\n";
  prompt += system;
  prompt += "<|im_end|>\n<|im_start|>user\n";
  prompt += sentence;
  // Ends with the assistant's turn left open, so that the model continues with the answer.
  prompt += "<|im_end|>\n<|im_start|>assistant\n";
  return prompt;
}

Result<std::vector<std::string>> reword_generate_on(RewordEngine& engine, const RewordRequest& request,
                                                    const UniformDraw& draw) {
  auto session = ZARVI_TRY(engine.lock_session());
  const RewordCacheShape& shape = engine.shape();

  auto encoded = engine.tokenizer().encode(reword_prompt(request.system, request.sentence));
  if (!encoded) return fail("encode: " + encoded.error());
  const std::vector<int64_t> prompt(encoded->begin(), encoded->end());
  // The fallback avoids reading the back of an empty list; the decode step below then refuses the
  // empty prompt.
  const uint32_t last_prompt_token = encoded->empty() ? 0 : encoded->back();

  // The prompt runs once; every alternative starts from a copy of its result.
  const RewordStep prefill = ZARVI_TRY(reword_decode_step(*session, shape, prompt, 1, reword_empty_past(shape)));
  // One more than the prompt because the cache starts with a placeholder position: 10 prompt
  // tokens give 11.
  const int64_t prefill_length = static_cast<int64_t>(prompt.size()) + 1;
  const float temperature = reword_effective_temperature(request.temperature);

  std::vector<std::string> alternatives;
  alternatives.reserve(request.count);
  for (uint64_t alternative = 0; alternative < request.count; ++alternative) {
    std::vector<float> logits = prefill.logits;
    RewordPast past = prefill.past;
    int64_t past_length = prefill_length;
    uint32_t previous = last_prompt_token;
    std::vector<uint32_t> tokens;
    for (uint64_t sampled = 0; sampled < request.max_new_tokens; ++sampled) {
      const uint32_t next = reword_sample_token(logits, previous, temperature, request.top_p, draw);
      // Leaves before the token is stored, so the stop token is never part of the decoded text.
      if (next == kRewordStopToken) break;
      tokens.push_back(next);
      previous = next;
      // Widened into a local variable because the step takes a span of int64 ids, which needs an
      // address that lasts through the call.
      const int64_t fed = next;
      // Moving the cache in avoids copying it for each token. The variable is filled again from
      // the step before the next round.
      RewordStep step = ZARVI_TRY(reword_decode_step(*session, shape, {&fed, 1}, past_length, std::move(past)));
      logits = std::move(step.logits);
      past = std::move(step.past);
      // Has to grow with the cache by the one token fed, or the next step's shapes would not match
      // its arrays.
      ++past_length;
    }
    auto text = engine.tokenizer().decode(tokens, SpecialTokens::Skip);
    if (!text) return fail("decode: " + text.error());
    alternatives.push_back(std::move(*text));
  }
  return alternatives;
}

Result<std::vector<std::string>> reword_generate_blocking(const RewordRequest& request) {
  // The engine reference keeps it alive even if the cache drops it meanwhile.
  const std::shared_ptr<RewordEngine> engine = ZARVI_TRY(reword_engine_get(request.model_folder));
  return reword_generate_on(*engine, request, thread_uniform_draw());
}

}  // namespace zarvi::reword
