// Walks the frontend folder, compresses and de-duplicates the contents, hashes the scripts and
// lays the entries out in perfect-hash slot order.
#include "catalog_gen/catalog_model.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "catalog_gen/perfect_hash.h"

namespace zarvi::catalog_gen {

namespace fs = std::filesystem;

namespace {

constexpr int kWindowBits = 22;

struct SourceFile {
  std::string key;
  fs::path path;
  std::array<unsigned char, 32> digest{};
  std::uint64_t size = 0;
  std::size_t body = 0;  // index into the distinct bodies
};

Result<std::string> read_file(const fs::path& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return fail("cannot open " + path.string());
  std::string content;
  std::array<char, 1 << 16> chunk;
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    content.append(chunk.data(), got);
    if (got < chunk.size()) break;
  }
  if (std::ferror(file.get())) return fail("cannot read " + path.string());
  return content;
}

Result<std::vector<SourceFile>> walk(const fs::path& root, std::vector<fs::path>& inputs) {
  std::vector<SourceFile> files;
  std::error_code ec;
  inputs.push_back(root);
  fs::recursive_directory_iterator it(root, ec), end;
  if (ec) return fail("cannot walk " + root.string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return fail("cannot walk " + root.string() + ": " + ec.message());
    const fs::path& path = it->path();
    if (it->is_directory(ec)) {
      inputs.push_back(path);
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    std::string key = "/" + path.lexically_relative(root).generic_string();
    if (key.find('\\') != std::string::npos || !base::is_valid_utf8(key)) {
      return fail("the file name " + path.string() + " cannot be an asset key");
    }
    inputs.push_back(path);
    files.push_back(SourceFile{.key = std::move(key), .path = path});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  return files;
}

// Every encoder of one quality and window asks for the same large hash tables. Handing them back
// to the system after each file (munmap of touched pages) cost more than compressing small files,
// so each thread keeps the blocks it freed for its next encoder.
class EncoderMemory {
 public:
  static void* allocate(void*, std::size_t size) {
    // The smallest kept block that fits without wasting more than half of it.
    auto& cache = blocks();
    auto best = cache.end();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if (it->size >= size && it->size / 2 <= size && (best == cache.end() || it->size < best->size)) best = it;
    }
    if (best != cache.end()) {
      void* block = best->block;
      cache.erase(best);
      return block;
    }
    auto* header = static_cast<std::size_t*>(std::malloc(size + kHeader));
    if (header == nullptr) return nullptr;
    *header = size;
    return reinterpret_cast<unsigned char*>(header) + kHeader;
  }

  static void release(void*, void* block) {
    if (block == nullptr) return;
    auto* header = reinterpret_cast<std::size_t*>(static_cast<unsigned char*>(block) - kHeader);
    if (*header < kWorthKeeping) {
      std::free(header);
      return;
    }
    auto& cache = blocks();
    if (cache.size() >= kMaxKept) {  // the oldest goes
      std::free(static_cast<unsigned char*>(cache.front().block) - kHeader);
      cache.erase(cache.begin());
    }
    cache.push_back({*header, block});
  }

 private:
  static constexpr std::size_t kHeader = 16;  // keeps the block 16-byte aligned
  static constexpr std::size_t kWorthKeeping = 256 * 1024;
  static constexpr std::size_t kMaxKept = 16;

  struct Block {
    std::size_t size;
    void* block;
  };
  struct Cache {
    std::vector<Block> list;
    ~Cache() {
      for (const Block& b : list) std::free(static_cast<unsigned char*>(b.block) - kHeader);
    }
  };
  static std::vector<Block>& blocks() {
    thread_local Cache cache;
    return cache.list;
  }
};

// Runs `work(i)` for i in [0, count) on `jobs` threads; the first error wins.
template <class Work>
Result<void> parallel_for(std::size_t count, unsigned jobs, Work work) {
  std::atomic<std::size_t> next{0};
  std::mutex error_lock;
  std::optional<std::string> error;
  auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      Result<void> done = work(i);
      if (!done) {
        std::lock_guard lock(error_lock);
        if (!error) error = done.error();
        next = count;
      }
    }
  };
  std::vector<std::jthread> threads;
  for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(worker);
  worker();
  threads.clear();
  if (error) return fail(*error);
  return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> compress_asset(std::string_view content, int quality) {
  std::unique_ptr<BrotliEncoderState, void (*)(BrotliEncoderState*)> state(
      BrotliEncoderCreateInstance(&EncoderMemory::allocate, &EncoderMemory::release, nullptr),
      &BrotliEncoderDestroyInstance);
  if (!state) return fail("cannot create a brotli encoder");
  if (!BrotliEncoderSetParameter(state.get(), BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(quality)) ||
      !BrotliEncoderSetParameter(state.get(), BROTLI_PARAM_LGWIN, kWindowBits)) {
    return fail("brotli refused its parameters");
  }
  std::vector<std::uint8_t> out;
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(content.data());
  std::size_t available_in = content.size();
  while (!BrotliEncoderIsFinished(state.get())) {
    std::size_t available_out = 0;
    if (!BrotliEncoderCompressStream(state.get(), BROTLI_OPERATION_FINISH, &available_in, &next_in,
                                     &available_out, nullptr, nullptr)) {
      return fail("brotli compression failed");
    }
    std::size_t size = 0;
    const std::uint8_t* produced = BrotliEncoderTakeOutput(state.get(), &size);
    out.insert(out.end(), produced, produced + size);
  }
  return out;
}

std::string csp_script_hash(std::string_view content) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(content.data(), content.size(), digest.data(), &length, EVP_sha256(), nullptr);
  std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> text{};
  const int written = EVP_EncodeBlock(text.data(), digest.data(), static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(written)) + "'";
}

Result<CatalogModel> build_catalog(const fs::path& frontend, const BuildOptions& options) {
  std::error_code ec;
  const fs::path root = fs::canonical(frontend, ec);
  if (ec || !fs::is_directory(root)) return fail("the frontend folder " + frontend.string() + " does not exist");
  if (options.quality < BROTLI_MIN_QUALITY || options.quality > BROTLI_MAX_QUALITY) {
    return fail("the brotli quality must lie in 0..11");
  }
  const unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());

  CatalogModel model;
  std::vector<SourceFile> files = ZARVI_TRY(walk(root, model.inputs));

  // Digests first, so that equal contents are found before anything is compressed.
  std::vector<std::string> script_hash_of(files.size());
  ZARVI_TRY(parallel_for(files.size(), jobs, [&](std::size_t i) -> Result<void> {
    const std::string content = ZARVI_TRY(read_file(files[i].path));
    unsigned int length = 0;
    EVP_Digest(content.data(), content.size(), files[i].digest.data(), &length, EVP_sha256(), nullptr);
    files[i].size = content.size();
    const std::string_view key = files[i].key;
    if (key.ends_with(".js") || key.ends_with(".mjs")) script_hash_of[i] = csp_script_hash(content);
    return {};
  }));

  std::map<std::array<unsigned char, 32>, std::size_t> body_of_digest;
  std::vector<std::size_t> first_file_of_body;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto [it, inserted] = body_of_digest.try_emplace(files[i].digest, first_file_of_body.size());
    if (inserted) first_file_of_body.push_back(i);
    files[i].body = it->second;
    model.content_bytes += files[i].size;
  }

  // Largest first, so that one big file does not finish alone at the end.
  std::vector<std::size_t> order(first_file_of_body.size());
  for (std::size_t b = 0; b < order.size(); ++b) order[b] = b;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return files[first_file_of_body[a]].size > files[first_file_of_body[b]].size;
  });
  std::vector<std::vector<std::uint8_t>> streams(first_file_of_body.size());
  ZARVI_TRY(parallel_for(order.size(), jobs, [&](std::size_t i) -> Result<void> {
    const std::size_t body = order[i];
    const SourceFile& file = files[first_file_of_body[body]];
    const std::string content = ZARVI_TRY(read_file(file.path));
    if (content.size() != file.size) return fail(file.path.string() + " changed while the catalog was built");
    streams[body] = ZARVI_TRY(compress_asset(content, options.quality));
    return {};
  }));

  std::vector<std::uint64_t> body_offset(streams.size());
  for (std::size_t b = 0; b < streams.size(); ++b) {
    body_offset[b] = model.bodies.size();
    model.bodies.insert(model.bodies.end(), streams[b].begin(), streams[b].end());
    std::vector<std::uint8_t>().swap(streams[b]);
  }

  std::vector<std::string> keys;
  keys.reserve(files.size());
  for (const SourceFile& file : files) keys.push_back(file.key);
  const PerfectHash hash = ZARVI_TRY(build_perfect_hash(keys));

  std::vector<std::size_t> file_in_slot(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) file_in_slot[hash.slot_of[i]] = i;
  model.hash_seed = hash.seed;
  model.pilots = hash.pilots;
  for (const std::size_t i : file_in_slot) {
    const SourceFile& file = files[i];
    const std::size_t body = file.body;
    const std::uint64_t length =
        (body + 1 < body_offset.size() ? body_offset[body + 1] : model.bodies.size()) - body_offset[body];
    if (model.keys.size() + file.key.size() > UINT32_MAX) return fail("the asset keys exceed 4 GiB");
    model.entries.push_back(context::AssetIndexEntry{
        .key_offset = static_cast<std::uint32_t>(model.keys.size()),
        .key_length = static_cast<std::uint32_t>(file.key.size()),
        .body_offset = body_offset[body],
        .body_length = length,
    });
    model.keys += file.key;
    model.stored_bytes += length;
    if (!script_hash_of[i].empty()) model.script_hashes.push_back(script_hash_of[i]);
  }
  return model;
}

CatalogView::CatalogView(const CatalogModel& model) {
  records_.reserve(model.script_hashes.size());
  for (const std::string& text : model.script_hashes) {
    records_.push_back(context::CspHashRecord{context::CspHashKind::Script, text});
  }
  data_.hash_seed = model.hash_seed;
  data_.pilots = model.pilots;
  data_.entries = model.entries;
  data_.keys = model.keys;
  data_.bodies = model.bodies;
  data_.script_hashes = records_;
}

}  // namespace zarvi::catalog_gen
