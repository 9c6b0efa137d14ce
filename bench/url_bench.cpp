// The URL parser's throughput over every case of the web-platform-tests URL data: each input is
// parsed against its base when it has one (the bases are parsed once, outside the timing), failing
// inputs included, as a page's URL traffic mixes both. Reported as ns per URL.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/url.h"
#include "support/url_test_data.h"

namespace {

using zarvi::base::Url;

struct Input {
  std::string text;
  std::optional<Url> base;
};

std::vector<Input> load_inputs() {
  const auto data = zarvi::testing::read_url_test_data(zarvi::testing::url_test_data_path());
  if (!data) {
    std::fprintf(stderr, "url_bench: %s\n", data.error().c_str());
    std::exit(1);
  }
  std::vector<Input> inputs;
  for (const auto& item : *data) {
    if (!item.is_object()) continue;
    Input input{.text = item.at("input").get<std::string>(), .base = std::nullopt};
    if (item.at("base").is_string()) {
      auto base = zarvi::base::parse_url(item.at("base").get<std::string>());
      if (!base) continue;  // the case is about its base, not about a reference
      input.base = std::move(base).value();
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

const std::vector<Input>& inputs() {
  static const std::vector<Input> loaded = load_inputs();
  return loaded;
}

void BM_ParseUrlTestData(benchmark::State& state) {
  const std::vector<Input>& cases = inputs();
  std::size_t parsed = 0;
  for (auto _ : state) {
    for (const Input& input : cases) {
      auto url = zarvi::base::parse_url(input.text, input.base ? &*input.base : nullptr);
      parsed += url.has_value();
      benchmark::DoNotOptimize(url);
    }
  }
  const auto urls = static_cast<double>(state.iterations() * cases.size());
  state.counters["urls"] = static_cast<double>(cases.size());
  state.counters["parsed"] = static_cast<double>(parsed) / static_cast<double>(state.iterations());
  // Seconds per URL, printed in ns by the reporter.
  state.counters["per_url"] = benchmark::Counter(urls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseUrlTestData);

}  // namespace

BENCHMARK_MAIN();
