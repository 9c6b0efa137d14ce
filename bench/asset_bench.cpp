// The embedded catalog's read costs: asset_get against a raw brotli decode of the same stream
// (the ratio is what matters: both run in one process on one machine), and the cost of a lookup.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "context/asset_table.h"

namespace {

using zarvi::context::AssetEntry;
using zarvi::context::asset_entries;
using zarvi::context::asset_find;
using zarvi::context::asset_get;
using zarvi::context::embedded_asset_table;

struct Sample {
  std::string key;
  std::size_t content_size = 0;
};

// The largest entry and one of about 4 KiB (the size of a typical tool file).
std::vector<Sample> pick_samples() {
  const auto table = embedded_asset_table();
  Sample largest, small;
  std::size_t small_distance = SIZE_MAX;
  for (const AssetEntry entry : asset_entries(table)) {
    const auto content = asset_get(table, entry.key);
    if (!content) continue;
    if (content->size() > largest.content_size) largest = {std::string(entry.key), content->size()};
    const std::size_t distance = content->size() > 4096 ? content->size() - 4096 : 4096 - content->size();
    if (distance < small_distance) small = {std::string(entry.key), content->size()}, small_distance = distance;
  }
  return {largest, small};
}

const std::vector<Sample>& samples() {
  static const std::vector<Sample> picked = pick_samples();
  return picked;
}

void BM_AssetGet(benchmark::State& state) {
  const Sample& sample = samples()[static_cast<std::size_t>(state.range(0))];
  const auto table = embedded_asset_table();
  for (auto _ : state) {
    auto content = asset_get(table, sample.key);
    benchmark::DoNotOptimize(content->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.content_size));
  state.SetLabel(sample.key + " (" + std::to_string(sample.content_size) + " B)");
}

// The reference: the library's one-shot decoder into a fresh buffer of the known content size,
// which is as fast as decoding this stream can be (asset_get does not know the size).
void BM_RawBrotliDecode(benchmark::State& state) {
  const Sample& sample = samples()[static_cast<std::size_t>(state.range(0))];
  const auto stored = asset_find(embedded_asset_table(), sample.key)->stored;
  for (auto _ : state) {
    auto* out = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(sample.content_size, 1)));
    std::size_t size = sample.content_size;
    if (BrotliDecoderDecompress(stored.size(), stored.data(), &size, out) != BROTLI_DECODER_RESULT_SUCCESS) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.content_size));
  state.SetLabel(sample.key);
}

// Every key in turn: one hash, one slot, one key comparison.
void BM_AssetLookup(benchmark::State& state) {
  const auto table = embedded_asset_table();
  std::vector<std::string> keys;
  for (const AssetEntry entry : asset_entries(table)) keys.emplace_back(entry.key);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(asset_find(table, keys[i]));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(keys.size()) + " keys");
}

// A path that names no entry (the serving fallbacks look up several of these per request).
void BM_AssetLookupMiss(benchmark::State& state) {
  const auto table = embedded_asset_table();
  const std::string key = "/tools/qr-code/templates/a-page-that-does-not-exist.html";
  for (auto _ : state) benchmark::DoNotOptimize(asset_find(table, key));
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_AssetGet)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_RawBrotliDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_AssetLookup);
BENCHMARK(BM_AssetLookupMiss);

BENCHMARK_MAIN();
