/*
 * Turns the JSON description into a flat list of text transformations and applies them one after
 * another to a string. Each step sees the full result of the previous one, so their order matters.
 * The first step that fails ends the run, and its error is returned.
 */
#include "reword/tokenizer/normalizer.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "reword/tokenizer/component_json.h"

namespace zarvi::reword {
namespace {

constexpr std::string_view kWhat = "normalizer";

// Gathers several lambdas into one object with all their call operators, so that std::visit picks
// the one that fits the held step.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// clang before 17 deduces no aggregate's arguments without a guide (the fuzz build uses clang 16).
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// `text` without White_Space characters at the chosen ends.
std::string_view strip(std::string_view text, bool left, bool right) {
  // Trims both ends, then takes back the end that was not asked for: with only left set, " a "
  // keeps its last space and gives "a ".
  const std::string_view both = base::trim_unicode_white_space(text);
  const char* begin = left ? both.data() : text.data();
  const char* end = right ? both.data() + both.size() : text.data() + text.size();
  if (both.empty()) return left || right ? std::string_view() : text;  // all white space
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace

Result<void> Normalizer::add_steps(const nlohmann::json& config, std::vector<Step>& steps, int depth) {
  // Null adds no step, also inside a Sequence, and passes before the type and depth checks.
  if (config.is_null()) return {};
  const std::string_view type = ZARVI_TRY(component_type(config, kWhat, depth));
  if (type == "NFC") {
    steps.emplace_back(NormalForm::Nfc);
  } else if (type == "NFD") {
    steps.emplace_back(NormalForm::Nfd);
  } else if (type == "NFKC") {
    steps.emplace_back(NormalForm::Nfkc);
  } else if (type == "NFKD") {
    steps.emplace_back(NormalForm::Nfkd);
  } else if (type == "Lowercase") {
    steps.emplace_back(Lowercase{});
  } else if (type == "Strip") {
    // Both ends are stripped unless the file says otherwise.
    steps.emplace_back(Strip{.left = bool_field(config, "strip_left", true), .right = bool_field(config, "strip_right", true)});
  } else if (type == "Replace") {
    steps.emplace_back(ZARVI_TRY(RegexReplace::from_json(config, "normalizer Replace")));
  } else if (type == "Prepend") {
    const auto prepend = config.find("prepend");
    if (prepend == config.end() || !prepend->is_string()) return fail("normalizer Prepend: prepend must be a string");
    steps.emplace_back(Prepend{.text = prepend->get<std::string>()});
  } else if (type == "Sequence") {
    const nlohmann::json& parts = *ZARVI_TRY(sequence_parts(config, kWhat, "normalizers"));
    // Appends to the same list, so nested Sequences are flattened in order.
    for (const auto& inner : parts) ZARVI_TRY(add_steps(inner, steps, depth + 1));
  } else {
    return fail(unsupported_type(kWhat, type));
  }
  return {};
}

Result<Normalizer> Normalizer::from_json(const nlohmann::json& config) {
  std::vector<Step> steps;
  ZARVI_TRY(add_steps(config, steps, 0));
  return Normalizer(std::move(steps));
}

Result<std::string> Normalizer::apply(std::string_view text) const {
  std::string out(text);
  for (const Step& step : steps_) {
    // The lambdas read out by reference and build a new string, which replaces out only after the
    // visit. Strip has to copy its view for this reason, and Prepend leaves an empty text empty.
    // The explicit return types are needed because std::visit wants one type from all of them.
    Result<std::string> next = std::visit(
        Overloaded{
            [&](NormalForm form) { return normalize_form(out, form); },
            [&](const Lowercase&) -> Result<std::string> { return lowercase_each(out); },
            [&](const Strip& s) -> Result<std::string> { return std::string(strip(out, s.left, s.right)); },
            [&](const RegexReplace& r) { return r.apply(out); },
            [&](const Prepend& p) -> Result<std::string> { return out.empty() ? out : p.text + out; },
        },
        step);
    if (!next) return next;
    out = std::move(*next);
  }
  return out;
}

}  // namespace zarvi::reword
