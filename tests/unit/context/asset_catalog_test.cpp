// The catalog as the generator builds it from a folder and the runtime reads it: key form of the
// entries, stream format, shared bodies, script hashes, exact lookup and refusal of broken streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "catalog_gen/perfect_hash.h"
#include "context/asset_index_hash.h"
#include "context/asset_table.h"
#include "unit/context/asset_test_folder.h"

namespace zarvi::context {
namespace {

using testing::build_folder;
using testing::BuiltCatalog;

// Copies the bytes as stored, still compressed, so they outlive a later change of the catalog. An
// absent key gives an empty vector, which no built entry does, since even an empty file has a
// one-byte stream.
std::vector<std::uint8_t> stored_of(const AssetTable& table, std::string_view key) {
  const auto entry = asset_find(table, key);
  if (!entry) return {};
  return {entry->stored.begin(), entry->stored.end()};
}

// Text that compresses into several meta-blocks and decodes far beyond its stream's size.
std::string long_text(std::size_t size) {
  std::string text;
  // The factor and the modulus share no divisor, so the numbers run 0, 7919, 5831, 3743 and so on
  // without repeating for 10007 lines. The last line is cut to reach the exact size.
  for (std::size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i * 7919 % 10007) + " of the log\n";
  text.resize(size);
  return text;
}

// Points the entry `key` at `stream` instead of its own stored bytes.
void replace_stream(BuiltCatalog& built, std::string_view key, const std::vector<std::uint8_t>& stream) {
  // The new stream is appended and only the entry's offset and length change, so other entries,
  // even ones sharing the old body, still read their own bytes. The view was made from the model
  // before the change and is built anew. Entries and spans fetched earlier must not be used after
  // this call.
  auto& model = *built.model;
  for (auto& entry : model.entries) {
    if (std::string_view(model.keys).substr(entry.key_offset, entry.key_length) != key) continue;
    entry.body_offset = model.bodies.size();
    entry.body_length = stream.size();
    model.bodies.insert(model.bodies.end(), stream.begin(), stream.end());
  }
  built.view = std::make_unique<catalog_gen::CatalogView>(model);
}

TEST(AssetCatalog, EmptyFileIsPresentWithZeroBytesAndStoredAsTheEmptyStream) {
  const BuiltCatalog built = build_folder({{"catalog/fonts/.gitkeep", ""}, {"index.html", "<p>hi</p>"}});
  const auto empty = asset_get(built.table(), "/catalog/fonts/.gitkeep");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 0u);
  // In 0x3B the low four bits, 1011, declare the window, the next two say that the block is the
  // last and is empty, and the top two are zero padding.
  EXPECT_EQ(stored_of(built.table(), "/catalog/fonts/.gitkeep"), std::vector<std::uint8_t>{0x3B});
  EXPECT_FALSE(asset_get(built.table(), "/catalog/fonts/.keep").has_value());
  EXPECT_FALSE(asset_get(built.table(), "/catalog/fonts").has_value());
}

TEST(AssetCatalog, EveryFileBecomesAnEntryThatReadsBackItsContent) {
  // The font content is given with its length, 7, because it holds a NUL byte at which a plain
  // literal would end. Other entries cover a hidden folder, brackets and UTF-8 in names, deep
  // nesting and a large file.
  const std::map<std::string, std::string> files = {
      {".well-known/security.txt", "Contact: mailto:x@example.org\n"},
      {"fonts/Inter[wght].woff2", std::string("wOF2\0\x01\x02", 7)},
      {"caf\xC3\xA9.txt", "caf\xC3\xA9"},
      {"a/b/c/d/e/deep.json", "{}"},
      {"big.log", long_text(3'000'000)},
      {"index.html", "<!doctype html><title>Zarvi</title>"},
  };
  const BuiltCatalog built = build_folder(files);
  // Rules out additional entries, which the reads below would not notice.
  EXPECT_EQ(asset_entries(built.table()).size(), files.size());
  for (const auto& [path, content] : files) {
    const auto read = asset_get(built.table(), "/" + path);
    ASSERT_TRUE(read.has_value()) << path;
    EXPECT_EQ(read->view(), content) << path;
  }
}

TEST(AssetCatalog, EveryStreamDeclaresA22BitWindow) {
  const BuiltCatalog built =
      build_folder({{"empty", ""}, {"tiny", "x"}, {"big.log", long_text(1'000'000)}, {"a.js", "let a = 1;"}});
  for (const AssetEntry entry : asset_entries(built.table())) {
    ASSERT_FALSE(entry.stored.empty()) << entry.key;
    // WBITS: "1" then 3 bits of (22 - 17) = 0b101, read from the least significant bit.
    EXPECT_EQ(entry.stored[0] & 0x0F, 0x0B) << entry.key;
  }
}

TEST(AssetCatalog, IdenticalContentsAreStoredOnceAndReadIndependently) {
  const std::string icon = long_text(20'000);
  const BuiltCatalog built = build_folder({{"icons/a.png", icon}, {"icons/b.png", icon}, {"other", "x"}});
  const auto a = asset_find(built.table(), "/icons/a.png");
  const auto b = asset_find(built.table(), "/icons/b.png");
  ASSERT_TRUE(a && b);
  // Equal addresses show that both entries point at one body. The sizes below tell the two
  // counters apart: bodies holds the icon once, while stored_bytes counts it for each entry, hence
  // the factor 2.
  EXPECT_EQ(a->stored.data(), b->stored.data());
  EXPECT_EQ(built.model->bodies.size(), a->stored.size() + asset_find(built.table(), "/other")->stored.size());
  EXPECT_EQ(built.model->stored_bytes, 2 * a->stored.size() + asset_find(built.table(), "/other")->stored.size());

  auto first = asset_get(built.table(), "/icons/a.png");
  auto second = asset_get(built.table(), "/icons/b.png");
  ASSERT_TRUE(first && second);
  // Each read decodes into a buffer of its own, so two results never alias even when their stored
  // bytes do.
  ASSERT_NE(first->data(), second->data());
  EXPECT_EQ(first->view(), icon);
  EXPECT_EQ(second->view(), icon);
}

TEST(AssetCatalog, ScriptHashesCoverJsAndMjsInIndexOrderWithDuplicates) {
  // Known digests: SHA-256("abc") and SHA-256("").
  const std::string abc = "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='";
  const std::string empty = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";
  // The .json, .jsx and .js.map files hold the same text as a.js, so a suffix test that is too
  // loose would add further records of that digest.
  const BuiltCatalog built = build_folder({{"a.js", "abc"},
                                           {"lib/b.mjs", ""},
                                           {"c.json", "abc"},
                                           {"d.js", "abc"},
                                           {"e.jsx", "abc"},
                                           {"f.js.map", "abc"},
                                           {"index.html", "<script src=a.js></script>"}});
  // Index order is not the order of the files above, so the expected list is gathered by walking
  // the entries. The records of a.js and d.js are equal and both stay.
  std::vector<CspHashRecord> expected;
  for (const AssetEntry entry : asset_entries(built.table())) {
    if (entry.key == "/lib/b.mjs") expected.push_back({CspHashKind::Script, empty});
    if (entry.key == "/a.js" || entry.key == "/d.js") expected.push_back({CspHashKind::Script, abc});
  }
  ASSERT_EQ(expected.size(), 3u);
  // The list does not depend on the page asked for, not even on whether the catalog has it.
  for (const std::string_view page : {"/index.html", "/a.js", "/nothing"}) {
    EXPECT_EQ(asset_script_hashes(built.table(), page), expected) << page;
  }
  for (const CspHashRecord& record : asset_script_hashes(built.table(), "/index.html")) {
    // 32 digest bytes make 44 base64 characters; "sha256-" adds 7 and the quotes 2, which gives
    // 53.
    EXPECT_EQ(record.text.size(), 53u);
  }
}

TEST(AssetCatalog, LookupComparesTheWholeKey) {
  const BuiltCatalog built = build_folder(
      {{"index.html", "page"}, {"info/press.html", "press"}, {"tools/qr-code/tool.json", "{}"}, {"x", "x"}});
  const AssetCatalogData& data = built.view->data();
  const std::string key = "/info/press.html";
  // Repeats the steps of a lookup: the seeded hash picks a bucket, and the bucket's pilot together
  // with the hash picks the slot. Any text gets some slot, known or not, so only comparing the key
  // can reject a stranger.
  const auto slot_of = [&](std::string_view text) {
    const std::uint64_t h = asset_key_hash(text, data.hash_seed);
    return asset_slot_of(h, data.pilots[asset_bucket_of(h, data.pilots.size())], data.entries.size());
  };
  // Texts one byte away from the key that land in the key's own slot.
  int probes = 0;
  // Tries 254 other bytes at each of 16 positions, 4064 texts over four slots, and keeps those
  // that share the key's slot.
  for (std::size_t at = 0; at < key.size(); ++at) {
    for (int c = 1; c < 256; ++c) {
      std::string probe = key;
      if (probe[at] == static_cast<char>(c)) continue;
      probe[at] = static_cast<char>(c);
      if (slot_of(probe) != slot_of(key)) continue;
      ++probes;
      EXPECT_FALSE(asset_find(built.table(), probe).has_value()) << probe;
      EXPECT_FALSE(asset_get(built.table(), probe).has_value()) << probe;
    }
  }
  // Without a single probe the loop would have checked nothing and the test would pass emptily.
  EXPECT_GT(probes, 0);
  EXPECT_TRUE(asset_get(built.table(), key).has_value());
}

TEST(AssetCatalog, OnlyTheExactKeyIsFound) {
  const BuiltCatalog built = build_folder({{"index.html", "page"}, {"tools/qr-code/tool.json", "{}"}});
  for (const std::string_view text : {"/Index.html", "/INDEX.HTML", "index.html", "/index.html/", "/tools/qr-code",
                                      "/tools/qr-code/", "/tools/../index.html", "/tools/qr-code/../../index.html", "",
                                      "/"}) {
    EXPECT_FALSE(asset_get(built.table(), text).has_value()) << text;
  }
  // Turning a path into a key does not resolve "..", so this still misses /index.html. The next
  // line shows what it does do: backslashes become slashes and a leading slash is added.
  EXPECT_FALSE(asset_get(built.table(), asset_key_from_path("/tools/../index.html")).has_value());
  EXPECT_TRUE(asset_get(built.table(), asset_key_from_path("tools\\qr-code\\tool.json")).has_value());
}

TEST(AssetCatalog, DamagedStreamsReadAsAbsent) {
  BuiltCatalog built = build_folder({{"big.log", long_text(200'000)}, {"empty", ""}, {"keep.txt", "kept"}});
  // Taken before any damage, because the loop below overwrites the entry and the good stream is
  // needed again at the end.
  const std::vector<std::uint8_t> good = stored_of(built.table(), "/big.log");
  ASSERT_GT(good.size(), 16u);

  struct Damage {
    std::string what;
    std::string key;
    std::vector<std::uint8_t> stream;
  };
  std::vector<Damage> damages;
  // Covers every proper prefix, including length 0: an entry without stored bytes counts as
  // damaged, not as an empty file.
  for (std::size_t length = 0; length < good.size(); ++length) {
    damages.push_back({"cut to " + std::to_string(length) + " bytes", "/big.log", {good.begin(), good.begin() + length}});
  }
  auto trailing = good;
  trailing.push_back(0);
  damages.push_back({"a stray byte after the end", "/big.log", trailing});
  auto bad_window = good;
  // The window code takes the low seven bits here, so only the top bit of the old byte is kept.
  bad_window[0] = static_cast<std::uint8_t>((bad_window[0] & 0x80) | 0x11);  // reserved WBITS code
  damages.push_back({"a reserved window size", "/big.log", bad_window});
  // This is the empty stream 0x3B with one padding bit, 0x40, set. Its content would still decode
  // to nothing, but the stream is refused.
  damages.push_back({"padding bits set after the last block", "/empty", {0x7B}});
  damages.push_back({"a second empty stream behind the first", "/empty", {0x3B, 0x3B}});

  for (const Damage& damage : damages) {
    replace_stream(built, damage.key, damage.stream);
    EXPECT_FALSE(asset_get(built.table(), damage.key).has_value()) << damage.what;
    EXPECT_EQ(asset_get(built.table(), "/keep.txt")->view(), "kept") << damage.what;
  }
  // Putting the good bytes back through the same helper shows that the refusals came from the
  // damage and not from the swap itself.
  replace_stream(built, "/big.log", good);
  EXPECT_EQ(asset_get(built.table(), "/big.log")->view(), long_text(200'000));
}

// Nine million bytes shrink to fewer than 1000, over 9000 to 1, so a buffer sized by a modest
// multiple of the stored length would be too small.
TEST(AssetCatalog, HighlyCompressibleContentGrowsItsBufferToTheFullSize) {
  const std::string zeros(9'000'000, '\0');
  const BuiltCatalog built = build_folder({{"zeros.bin", zeros}});
  EXPECT_LT(stored_of(built.table(), "/zeros.bin").size(), 1000u);
  const auto read = asset_get(built.table(), "/zeros.bin");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->view(), zeros);
}

// With no entries there is no slot to land in, so every lookup has to report absence. A
// default-constructed table, which has no catalog behind it, must behave the same.
TEST(AssetCatalog, AnEmptyFolderGivesAnEmptyCatalog) {
  const BuiltCatalog built = build_folder({});
  EXPECT_EQ(asset_entries(built.table()).size(), 0u);
  EXPECT_FALSE(asset_get(built.table(), "/index.html").has_value());
  EXPECT_TRUE(asset_script_hashes(built.table(), "/index.html").empty());
  EXPECT_EQ(asset_entries(AssetTable()).size(), 0u);
  EXPECT_FALSE(asset_get(AssetTable(), "/").has_value());
}

TEST(AssetCatalog, NamesThatCannotBeKeysAreRefused) {
  // asset_key_from_path turns backslashes into slashes, so it could never produce the first name.
  // The byte 0xFF does not occur in valid UTF-8.
  for (const std::string name : {"back\\slash.txt", "bad\xFF.txt"}) {
    zarvi::testing::ScratchFolder folder("badname");
    folder.write(name, "x");
    const auto model = catalog_gen::build_catalog(folder.path(), {});
    ASSERT_FALSE(model.has_value()) << name;
    EXPECT_NE(model.error().find("cannot be an asset key"), std::string::npos) << model.error();
  }
  // A missing folder is an error, unlike an existing empty one, which gives an empty catalog.
  EXPECT_FALSE(catalog_gen::build_catalog("/nonexistent/zarvi-frontend", {}).has_value());
}

TEST(AssetPerfectHash, EveryKeyGetsASlotOfItsOwn) {
  std::vector<std::string> keys;
  for (int i = 0; i < 20'000; ++i) keys.push_back("/tools/tool-" + std::to_string(i % 67) + "/i18n/" + std::to_string(i) + ".json");
  const auto hash = catalog_gen::build_perfect_hash(keys);
  ASSERT_TRUE(hash.has_value()) << hash.error();
  std::set<std::uint32_t> slots;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::uint64_t h = asset_key_hash(keys[i], hash->seed);
    const std::size_t slot = asset_slot_of(h, hash->pilots[asset_bucket_of(h, hash->pilots.size())], keys.size());
    // The generator's recorded slot must equal the one the runtime functions compute from seed and
    // pilots, or lookups would read another key's entry.
    EXPECT_EQ(slot, hash->slot_of[i]);
    slots.insert(static_cast<std::uint32_t>(slot));
  }
  EXPECT_EQ(slots.size(), keys.size());
}

// Equal keys hash alike under every seed, so no choice of seed or pilot could separate them. The
// error names the key instead.
TEST(AssetPerfectHash, RepeatedKeysAreRefused) {
  const std::vector<std::string> keys = {"/a", "/b", "/a"};
  const auto hash = catalog_gen::build_perfect_hash(keys);
  ASSERT_FALSE(hash.has_value());
  EXPECT_EQ(hash.error(), "the key /a occurs twice");
}

}  // namespace
}  // namespace zarvi::context
