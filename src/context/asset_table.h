// The embedded asset catalog: every file of the web application, keyed by its absolute path
// ("/index.html"), stored as one raw brotli stream (22-bit window) inside the executable, found
// through a perfect-hash index made at build time, plus the content-security hashes of the script
// files. Everything is static read-only data referenced in place: making an AssetTable reads no
// file and decodes nothing, and the table is shared by every thread without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_bytes.h"

namespace zarvi::context {

enum class CspHashKind : std::uint8_t { Script = 0 };

// One content-security hash: "'sha256-" + base64(SHA-256(content)) + "'", 53 characters.
struct CspHashRecord {
  CspHashKind kind = CspHashKind::Script;
  std::string_view text;

  bool operator==(const CspHashRecord&) const = default;
};

// One entry of the index as the generator lays it out; the array is in slot order, which is the
// index's own order.
struct AssetIndexEntry {
  std::uint32_t key_offset;   // into AssetCatalogData::keys
  std::uint32_t key_length;
  std::uint64_t body_offset;  // into AssetCatalogData::bodies
  std::uint64_t body_length;
};

// The hashes one HTML page adds to the global list (none in the catalogs we build).
struct PageScriptHashes {
  std::string_view page_key;
  std::uint32_t first;  // into AssetCatalogData::page_hashes
  std::uint32_t count;
};

// The generated tables. Constant-initialised by the generated code; tests and the generator may
// also point one at memory of their own.
struct AssetCatalogData {
  std::uint64_t hash_seed = 0;
  std::span<const std::uint32_t> pilots;         // one per bucket of the perfect hash
  std::span<const AssetIndexEntry> entries;      // one per slot: the index is minimal
  std::string_view keys;                         // every key, concatenated
  std::span<const std::uint8_t> bodies;          // the stored streams; identical ones stored once
  std::span<const CspHashRecord> script_hashes;  // the global list, in entry order
  std::span<const PageScriptHashes> page_index;  // sorted by page_key
  std::span<const CspHashRecord> page_hashes;
};

// One (key, stored stream) pair of asset_entries.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> stored;
};

// The catalog value. A view over static data: copying or moving it copies one pointer.
class AssetTable {
 public:
  // An empty catalog (no entries, no hashes).
  AssetTable() noexcept;
  explicit AssetTable(const AssetCatalogData& data) noexcept : data_(&data) {}

  [[nodiscard]] const AssetCatalogData& data() const noexcept { return *data_; }

 private:
  const AssetCatalogData* data_;
};

// The catalog built from the frontend folder into this executable.
[[nodiscard]] AssetTable embedded_asset_table() noexcept;

// The pairs of asset_entries, in index order, without decoding anything.
class AssetEntries {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = AssetEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = AssetEntry;

    iterator() noexcept = default;
    iterator(const AssetCatalogData* data, std::size_t index) noexcept : data_(data), index_(index) {}

    [[nodiscard]] AssetEntry operator*() const noexcept;
    [[nodiscard]] AssetEntry operator[](difference_type n) const noexcept { return *(*this + n); }
    iterator& operator++() noexcept { ++index_; return *this; }
    iterator operator++(int) noexcept { auto old = *this; ++index_; return old; }
    iterator& operator--() noexcept { --index_; return *this; }
    iterator operator--(int) noexcept { auto old = *this; --index_; return old; }
    iterator& operator+=(difference_type n) noexcept { index_ += n; return *this; }
    iterator& operator-=(difference_type n) noexcept { index_ -= n; return *this; }
    friend iterator operator+(iterator it, difference_type n) noexcept { return it += n; }
    friend iterator operator+(difference_type n, iterator it) noexcept { return it += n; }
    friend iterator operator-(iterator it, difference_type n) noexcept { return it -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) noexcept {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.index_ == b.index_; }
    friend auto operator<=>(const iterator& a, const iterator& b) noexcept { return a.index_ <=> b.index_; }

   private:
    const AssetCatalogData* data_ = nullptr;
    std::size_t index_ = 0;
  };

  explicit AssetEntries(const AssetCatalogData& data) noexcept : data_(&data) {}
  [[nodiscard]] iterator begin() const noexcept { return {data_, 0}; }
  [[nodiscard]] iterator end() const noexcept { return {data_, data_->entries.size()}; }
  [[nodiscard]] std::size_t size() const noexcept { return data_->entries.size(); }

 private:
  const AssetCatalogData* data_;
};

// The entry whose key equals `key` byte for byte (one hash, one key comparison), without decoding.
[[nodiscard]] std::optional<AssetEntry> asset_find(const AssetTable& table, std::string_view key) noexcept;

// The decompressed content of the entry `key` (already in key form, see asset_key_from_path);
// absent for a missing key and for a stream that does not decode completely. Nothing is cached.
[[nodiscard]] std::optional<AssetBytes> asset_get(const AssetTable& table, std::string_view key);

[[nodiscard]] AssetEntries asset_entries(const AssetTable& table) noexcept;

// The global hash list in its order, then the records the per-page index holds for `key`.
[[nodiscard]] std::vector<CspHashRecord> asset_script_hashes(const AssetTable& table, std::string_view key);

// A path as a request or a caller spells it, in key form: split at "/" and "\", empty and "."
// segments dropped, ".." kept as it is, joined behind "/" ("/" when nothing is left).
[[nodiscard]] std::string asset_key_from_path(std::string_view path);

}  // namespace zarvi::context
