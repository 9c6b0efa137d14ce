// Lookup, decoding and key form of the embedded asset catalog.
#include "context/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "context/asset_index_hash.h"

namespace zarvi::context {

namespace {

// Default-made tables point here, so data_ has a target without a null check. Constant
// initialisation makes it usable even while other static objects are being constructed.
constinit const AssetCatalogData kEmptyCatalog{};

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};

// Brotli streams of text and JSON usually expand 3-6 times; start there and double.
constexpr std::size_t kMinimumCapacity = 4096;
// The guess only sets the first allocation: 10000 stored bytes start at 40000 and go to 80000 if
// needed. The 4096 floor also keeps the capacity above zero for an empty stream, without which
// doubling would get nowhere.
constexpr std::size_t kFirstGuessRatio = 4;

// The whole stream must decode and end exactly where the stored bytes end: a truncated stream,
// a broken one and one followed by stray bytes are all refused.
std::optional<AssetBytes> decode_stream(std::span<const std::uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  // Running out of memory throws, so it is not mistaken for a damaged stream, which returns an
  // absent value.
  if (!state) throw std::bad_alloc();

  AssetBytes out;
  out.reserve(std::max(kMinimumCapacity, stored.size() * kFirstGuessRatio));
  const std::uint8_t* next_in = stored.data();
  std::size_t available_in = stored.size();
  for (;;) {
    // Taken anew on each pass, because reserve may have moved the block.
    std::uint8_t* next_out = out.spare();
    std::size_t available_out = out.capacity() - out.size();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The decoder advanced next_out past what it wrote, while spare() still gives the old start
    // until commit raises the size. The difference is therefore the number of bytes written in
    // this pass.
    out.commit(static_cast<std::size_t>(next_out - out.spare()));
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.reserve(out.capacity() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // all input was given: the stream is cut short
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

// The slot must be below entries.size(), as nothing is checked here. The result holds views into
// the catalog's memory and copies no content.
AssetEntry entry_at(const AssetCatalogData& data, std::size_t slot) noexcept {
  const AssetIndexEntry& e = data.entries[slot];
  return AssetEntry{data.keys.substr(e.key_offset, e.key_length),
                    data.bodies.subspan(e.body_offset, e.body_length)};
}

}  // namespace

AssetTable::AssetTable() noexcept : data_(&kEmptyCatalog) {}

AssetEntry AssetEntries::iterator::operator*() const noexcept { return entry_at(*data_, index_); }

std::optional<AssetEntry> asset_find(const AssetTable& table, std::string_view key) noexcept {
  const AssetCatalogData& data = table.data();
  // With no pilots or entries the range mapping would still return 0, and the reads below would
  // index an empty span.
  if (data.entries.empty() || data.pilots.empty()) return std::nullopt;
  const std::uint64_t hash = asset_key_hash(key, data.hash_seed);
  const std::uint32_t pilot = data.pilots[asset_bucket_of(hash, data.pilots.size())];
  const AssetEntry entry = entry_at(data, asset_slot_of(hash, pilot, data.entries.size()));
  // A key that is not in the catalog also hashes to some slot, so only this comparison tells a hit
  // from a miss.
  if (entry.key != key) return std::nullopt;
  return entry;
}

std::optional<AssetBytes> asset_get(const AssetTable& table, std::string_view key) {
  const std::optional<AssetEntry> entry = asset_find(table, key);
  if (!entry) return std::nullopt;
  return decode_stream(entry->stored);
}

AssetEntries asset_entries(const AssetTable& table) noexcept { return AssetEntries(table.data()); }

std::vector<CspHashRecord> asset_script_hashes(const AssetTable& table, std::string_view key) {
  const AssetCatalogData& data = table.data();
  std::vector<CspHashRecord> records(data.script_hashes.begin(), data.script_hashes.end());
  // The search needs page_index sorted by page_key. It yields the first page not less than the
  // key, which may be another page or the end, hence the two tests that follow.
  const auto page = std::lower_bound(
      data.page_index.begin(), data.page_index.end(), key,
      [](const PageScriptHashes& p, std::string_view k) { return p.page_key < k; });
  if (page != data.page_index.end() && page->page_key == key) {
    const auto own = data.page_hashes.subspan(page->first, page->count);
    records.insert(records.end(), own.begin(), own.end());
  }
  return records;
}

std::string asset_key_from_path(std::string_view path) {
  std::string key;
  // Each kept segment gets one slash in front, so the key is at most one byte longer than the
  // path.
  key.reserve(path.size() + 1);
  std::size_t start = 0;
  // The last segment ends at path.size(), which sets start one past it and stops the loop. As an
  // example, "a//./b\c/" becomes "/a/b/c", and an empty path makes one pass that adds nothing.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  if (key.empty()) key.push_back('/');
  return key;
}

}  // namespace zarvi::context
