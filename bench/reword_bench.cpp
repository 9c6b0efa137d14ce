// Our side of the rewording benchmark (bench/reword_bench.py runs it against
// bench/reword_node_reference.js and prints the comparison).
//   reword_bench decode MODEL_FOLDER PROMPT_LENGTH STEPS ROUNDS
//     reword_decode_step as generation drives it: a prefill of PROMPT_LENGTH ids from the empty
//     past, then STEPS one-token steps, each moving the previous step's cache in. Only the steps
//     are timed; the ids are the ones the Node reference feeds.
//   reword_bench generate MODEL_FOLDER COUNT MAX_NEW_TOKENS ROUNDS
//     a whole generation as reword_generate_blocking runs it (the folder's engine from the engine
//     cache, the thread's generator, temperature 0.8, topP 0.9): its one prefill, the sampling and
//     every step; the sampled tokens are counted at the draw (a stop token counts as sampled).
// Prints one JSON line per call with one figure per round (and, for decode, the sum of the last
// step's logits, to see that both sides computed the same).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reword/reword_decode_step.h"
#include "reword/reword_engine.h"
#include "reword/reword_generate.h"
#include "reword/reword_past.h"
#include "reword/reword_random.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace reword = zarvi::reword;

// Must match bench/reword_node_reference.js.
int64_t prompt_id(int64_t i) { return (i * 5 + 3) % 32; }
int64_t step_id(int64_t s) { return (s * 7 + 1) % 32; }

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int fail_with(const std::string& message) {
  std::fprintf(stderr, "reword_bench: %s\n", message.c_str());
  return 1;
}

int decode(const std::filesystem::path& folder, int64_t prompt_length, int64_t steps, int rounds) {
  const auto engine = reword::reword_engine_load(folder);
  if (!engine) return fail_with(engine.error());
  auto session = (*engine)->lock_session();
  if (!session) return fail_with(session.error());
  const reword::RewordCacheShape& shape = (*engine)->shape();

  std::vector<int64_t> prompt(static_cast<size_t>(prompt_length));
  for (int64_t i = 0; i < prompt_length; ++i) prompt[static_cast<size_t>(i)] = prompt_id(i);
  nlohmann::json per_second = nlohmann::json::array();
  double last_logits_sum = 0;
  for (int round = 0; round < rounds; ++round) {
    auto prefill = reword::reword_decode_step(**session, shape, prompt, 1, reword::reword_empty_past(shape));
    if (!prefill) return fail_with(prefill.error());
    reword::RewordPast past = std::move(prefill->past);
    int64_t past_length = prompt_length + 1;
    const Clock::time_point start = Clock::now();
    for (int64_t s = 0; s < steps; ++s) {
      const int64_t id = step_id(s);
      auto step = reword::reword_decode_step(**session, shape, {&id, 1}, past_length, std::move(past));
      if (!step) return fail_with(step.error());
      if (step->logits.empty()) return fail_with("no logits");
      last_logits_sum = 0;
      for (const float logit : step->logits) last_logits_sum += logit;
      past = std::move(step->past);
      ++past_length;
    }
    per_second.push_back(static_cast<double>(steps) / seconds_since(start));
  }
  std::printf("%s\n",
              nlohmann::json({{"stepsPerSecond", per_second}, {"lastLogitsSum", last_logits_sum}}).dump().c_str());
  return 0;
}

int generate(const std::filesystem::path& folder, uint64_t count, uint64_t max_new_tokens, int rounds) {
  const reword::RewordRequest request{.model_folder = folder, .system = "Reword the sentence. Keep its meaning.",
                                      .sentence = "The quick brown fox jumps over the lazy dog.", .count = count,
                                      .max_new_tokens = max_new_tokens};
  // The first call loads the engine into the cache; it is not timed.
  if (auto warm = reword::reword_engine_get(folder); !warm) return fail_with(warm.error());
  nlohmann::json per_second = nlohmann::json::array();
  nlohmann::json tokens = nlohmann::json::array();
  for (int round = 0; round < rounds; ++round) {
    const Clock::time_point start = Clock::now();
    auto engine = reword::reword_engine_get(folder);
    if (!engine) return fail_with(engine.error());
    uint64_t sampled = 0;
    const reword::UniformDraw generator = reword::thread_uniform_draw();
    const auto texts = reword::reword_generate_on(**engine, request, [&](float bound) {
      ++sampled;
      return generator(bound);
    });
    const double elapsed = seconds_since(start);
    if (!texts) return fail_with(texts.error());
    per_second.push_back(static_cast<double>(sampled) / elapsed);
    tokens.push_back(sampled);
  }
  std::printf("%s\n", nlohmann::json({{"tokensPerSecond", per_second}, {"tokens", tokens}}).dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: reword_bench decode MODEL_FOLDER PROMPT_LENGTH STEPS ROUNDS\n"
                         "       reword_bench generate MODEL_FOLDER COUNT MAX_NEW_TOKENS ROUNDS\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::filesystem::path folder = argv[2];
  const auto a = std::strtoll(argv[3], nullptr, 10);
  const auto b = std::strtoll(argv[4], nullptr, 10);
  const int rounds = std::atoi(argv[5]);
  if (mode == "decode") return decode(folder, a, b, rounds);
  if (mode == "generate") return generate(folder, static_cast<uint64_t>(a), static_cast<uint64_t>(b), rounds);
  return fail_with("unknown mode " + mode);
}
