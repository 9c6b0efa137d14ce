/*
 * Sets up a model folder and repeats the decoder's answering rule in C++, so tests can work out
 * the expected tokens without running the model. The rule for one token drives a loop that appends
 * each answer to the sequence before asking again. The text helper encodes the prompt, runs that
 * loop and decodes the result, reading the tokenizer from a folder that must have been made first.
 */
#include "unit/reword/reword_model_folder.h"

#include "reword/reword_generate.h"
#include "reword/tokenizer/tokenizer.h"
#include "unit/reword/tiny_decoder.h"

namespace zarvi::reword::testing {

Result<void> make_model_folder(const zarvi::testing::ScratchFolder& folder,
                               const std::vector<std::string>& decoder_arguments) {
  const std::string tokenizer =
      zarvi::testing::ScratchFolder::read(ZARVI_SOURCE_DIR "/tests/unit/reword/tokenizer/tiny_tokenizer.json");
  if (tokenizer.empty()) return fail("tiny tokenizer unreadable");
  folder.write("tokenizer.json", tokenizer);
  if (auto model = make_tiny_decoder(folder, decoder_arguments); !model) return fail(model.error());
  return {};
}

uint32_t tiny_decoder_next(std::span<const uint32_t> sequence) {
  uint64_t sum = 0;
  // For {5, 7} this gives (5 + 0 + 1) + (7 + 1 + 1) = 15, then 3 more for the one token before the
  // last: 18. The emptiness check keeps size() - 1 from wrapping around.
  for (size_t position = 0; position < sequence.size(); ++position) sum += sequence[position] + position + 1;
  if (!sequence.empty()) sum += 3 * (sequence.size() - 1);
  return static_cast<uint32_t>(sum % 32);
}

std::vector<uint32_t> tiny_decoder_follow(std::vector<uint32_t> sequence, uint64_t limit) {
  std::vector<uint32_t> produced;
  while (produced.size() < limit) {
    const uint32_t next = tiny_decoder_next(sequence);
    if (next == kRewordStopToken) break;
    produced.push_back(next);
    sequence.push_back(next);
  }
  return produced;
}

Result<std::string> tiny_model_greedy_text(const std::filesystem::path& folder, std::string_view system,
                                           std::string_view sentence, uint64_t max_new_tokens) {
  const Tokenizer tokenizer = ZARVI_TRY(Tokenizer::load(folder / "tokenizer.json"));
  std::vector<uint32_t> prompt = ZARVI_TRY(tokenizer.encode(reword_prompt(system, sentence)));
  return tokenizer.decode(tiny_decoder_follow(std::move(prompt), max_new_tokens), SpecialTokens::Skip);
}

}  // namespace zarvi::reword::testing
