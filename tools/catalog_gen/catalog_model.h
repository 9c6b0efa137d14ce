// The asset catalog as the generator builds it from a frontend folder: every file (dot-files and
// empty files included) keyed by "/" + its relative path, its content as one raw brotli stream with
// a 22-bit window, identical contents stored once, the CSP hashes of ".js"/".mjs" files, and the
// perfect-hash index that puts each entry in a slot of its own. The emitter writes it out as C++
// tables and a blob; CatalogView lets the same model be read in memory through AssetTable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "context/asset_table.h"

namespace zarvi::catalog_gen {

struct BuildOptions {
  int quality = 9;       // brotli quality, 0..11
  unsigned jobs = 0;     // worker threads; 0 = one per core
};

struct CatalogModel {
  std::uint64_t hash_seed = 0;
  std::vector<std::uint32_t> pilots;
  std::vector<context::AssetIndexEntry> entries;  // slot order
  std::string keys;                               // every key, concatenated
  std::vector<std::uint8_t> bodies;               // distinct stored streams, concatenated
  std::vector<std::string> script_hashes;         // "'sha256-…'", in slot order of their entries

  // What the build depends on (every file and folder walked), for the depfile.
  std::vector<std::filesystem::path> inputs;
  std::uint64_t content_bytes = 0;  // sum of all contents
  std::uint64_t stored_bytes = 0;   // sum of every entry's stream, shared ones counted per entry
};

// Walks `frontend` and builds the catalog. Fails on an unreadable file, a name that cannot be a
// key (a backslash or invalid UTF-8) or a compression failure.
[[nodiscard]] Result<CatalogModel> build_catalog(const std::filesystem::path& frontend,
                                                 const BuildOptions& options);

// One content's stream as the catalog stores it (streaming encoder, 22-bit window: the empty
// content is the single byte 0x3B).
[[nodiscard]] Result<std::vector<std::uint8_t>> compress_asset(std::string_view content, int quality);

// "'sha256-" + base64(SHA-256(content)) + "'".
[[nodiscard]] std::string csp_script_hash(std::string_view content);

// The model seen through the runtime's tables; valid while the model lives unchanged.
class CatalogView {
 public:
  explicit CatalogView(const CatalogModel& model);
  CatalogView(const CatalogView&) = delete;
  CatalogView& operator=(const CatalogView&) = delete;

  [[nodiscard]] const context::AssetCatalogData& data() const noexcept { return data_; }
  [[nodiscard]] context::AssetTable table() const noexcept { return context::AssetTable(data_); }

 private:
  std::vector<context::CspHashRecord> records_;
  context::AssetCatalogData data_;
};

}  // namespace zarvi::catalog_gen
