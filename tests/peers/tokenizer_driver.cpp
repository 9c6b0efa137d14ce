// Reads JSON lines {"text": …, "ids": […]} on standard input and writes, per line,
// {"ids": encode(text), "decoded": decode(those ids), "decoded_ids": decode(ids)} with special
// tokens skipped, or {"error": …}: our tokenizer as a process, for the comparison with a
// JavaScript reference tokenizer.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "reword/tokenizer/tokenizer.h"

namespace {

nlohmann::json answer(const zarvi::reword::Tokenizer& tokenizer, const nlohmann::json& request) {
  using zarvi::reword::SpecialTokens;
  const auto ids = tokenizer.encode(request.at("text").get<std::string>());
  if (!ids) return {{"error", ids.error()}};
  const auto decoded = tokenizer.decode(*ids, SpecialTokens::Skip);
  const auto given = request.value("ids", std::vector<std::uint32_t>{});
  const auto decoded_ids = tokenizer.decode(given, SpecialTokens::Skip);
  if (!decoded || !decoded_ids) return {{"error", decoded ? decoded_ids.error() : decoded.error()}};
  return {{"ids", *ids}, {"decoded", *decoded}, {"decoded_ids", *decoded_ids}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tokenizer_driver TOKENIZER_JSON\n";
    return 64;
  }
  auto tokenizer = zarvi::reword::Tokenizer::load(argv[1]);
  if (!tokenizer) {
    std::cerr << "tokenizer_driver: " << tokenizer.error() << '\n';
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << answer(*tokenizer, nlohmann::json::parse(line)).dump(-1, ' ', false,
                                                                      nlohmann::json::error_handler_t::replace)
              << '\n';
  }
  return 0;
}
