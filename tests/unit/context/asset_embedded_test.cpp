// The catalog linked into this build, checked against the frontend folder it was made from.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "context/asset_table.h"

namespace zarvi::context {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, so the comparison with the embedded content is
// exact on platforms that translate line ends. A file that cannot be opened reads as an empty
// string, not as an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Derives the expected key of a file from its place on disk: "/" plus the path relative to the
// root, with forward slashes on any platform. For example, info/press.html under the root becomes
// "/info/press.html". Folders are skipped because they have no content of their own to compare.
std::map<std::string, fs::path> frontend_files() {
  std::map<std::string, fs::path> files;
  const fs::path root = ZARVI_FRONTEND_DIR;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (item.is_regular_file()) files["/" + item.path().lexically_relative(root).generic_string()] = item.path();
  }
  return files;
}

std::string sha256_base64(std::string_view content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr);
  // SHA-256 gives 32 bytes, which encode to 44 characters, and EVP_EncodeBlock adds a NUL after
  // them, so 64 bytes are enough. Its return value leaves the NUL out, which makes it the right
  // length for the string.
  unsigned char text[64] = {};
  const int written = EVP_EncodeBlock(text, digest, static_cast<int>(length));
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(written));
}

// The marker for a missing key keeps absence apart from an entry that is present but empty, and it
// shows up readably in a failed comparison.
std::string read_asset(std::string_view key) {
  auto bytes = asset_get(embedded_asset_table(), key);
  return bytes ? bytes->to_string() : std::string("<absent>");
}

TEST(EmbeddedCatalog, HoldsEveryFrontendFileWithItsContent) {
  const auto files = frontend_files();
  const AssetEntries entries = asset_entries(embedded_asset_table());
  // The loop below goes from entries to files and would not notice a file that the catalog lacks.
  // Equal counts close that gap.
  ASSERT_EQ(entries.size(), files.size());
  for (const AssetEntry entry : entries) {
    const auto file = files.find(std::string(entry.key));
    ASSERT_NE(file, files.end()) << entry.key;
    EXPECT_EQ(read_asset(entry.key), read_file(file->second)) << entry.key;
  }
}

// Walks entries and hash records in step: the record at position n must belong to the n-th script
// entry in table order. Entries with other extensions are skipped without moving the record
// position.
TEST(EmbeddedCatalog, EveryScriptEntryMatchesItsCspRecord) {
  const AssetTable table = embedded_asset_table();
  const std::vector<CspHashRecord> records = asset_script_hashes(table, "/index.html");
  std::size_t next = 0;
  for (const AssetEntry entry : asset_entries(table)) {
    if (!entry.key.ends_with(".js") && !entry.key.ends_with(".mjs")) continue;
    // Must stop the test here, because the next two checks index the records with this position.
    ASSERT_LT(next, records.size()) << entry.key;
    EXPECT_EQ(records[next].kind, CspHashKind::Script);
    EXPECT_EQ(records[next].text, "'sha256-" + sha256_base64(read_asset(entry.key)) + "'") << entry.key;
    ++next;
  }
  // Catches records left over after the last script. The check below it keeps the test from
  // passing on a catalog without scripts, where the loop would compare nothing.
  EXPECT_EQ(next, records.size());
  EXPECT_GT(next, 0u);
}

TEST(EmbeddedCatalog, CarriesTheFixturesTheCatalogRulesNeed) {
  const AssetTable table = embedded_asset_table();
  const auto gitkeep = asset_get(table, "/catalog/fonts/.gitkeep");
  ASSERT_TRUE(gitkeep.has_value());
  EXPECT_TRUE(gitkeep->empty());
  // An empty file is still stored as one byte, 0x3B, so the stored size is 1 while the decoded
  // content above is empty. Code that wants to know whether an asset is empty has to look at the
  // decoded bytes.
  ASSERT_EQ(asset_find(table, "/catalog/fonts/.gitkeep")->stored.size(), 1u);
  EXPECT_EQ(asset_find(table, "/catalog/fonts/.gitkeep")->stored[0], 0x3B);

  const auto a = asset_find(table, "/icons/32x32.png");
  const auto b = asset_find(table, "/icons/tray-32x32.png");
  ASSERT_TRUE(a && b);
  // Compares addresses, not bytes: two keys with the same content share one stored stream. The
  // line after it confirms that both keys also decode to the same content.
  EXPECT_EQ(a->stored.data(), b->stored.data());
  EXPECT_EQ(read_asset("/icons/32x32.png"), read_asset("/icons/tray-32x32.png"));

  for (const std::string_view key :
       {"/index.html", "/info/press.html", "/info/index.html", "/penpot-plugin/index.html", "/.well-known/security.txt",
        "/fonts/stand-in[wght].txt", "/catalog/tools/index.json", "/catalog/tools/index.slim.json",
        "/catalog/tools/index.sig.json"}) {
    EXPECT_TRUE(asset_find(table, key).has_value()) << key;
  }
  bool has_mjs = false;
  for (const AssetEntry entry : asset_entries(table)) has_mjs = has_mjs || entry.key.ends_with(".mjs");
  EXPECT_TRUE(has_mjs);
}

TEST(EmbeddedCatalog, ToolIndexListsEveryToolFolderButTheUnlistedFixture) {
  const AssetTable table = embedded_asset_table();
  const auto index = nlohmann::json::parse(read_asset("/catalog/tools/index.json"));
  std::set<std::string> listed;
  for (const auto& tool : index.at("tools")) listed.insert(tool.at("id").get<std::string>());

  std::set<std::string> folders;
  for (const AssetEntry entry : asset_entries(table)) {
    if (!entry.key.starts_with("/tools/")) continue;
    // 7 is the length of "/tools/". For "/tools/qr-code/tool.json" the rest is "qr-code/tool.json"
    // and the part before its first slash is "qr-code". The set folds the many files of one tool
    // into a single id.
    const std::string_view rest = entry.key.substr(7);
    folders.insert(std::string(rest.substr(0, rest.find('/'))));
  }
  // One tool folder is left out of the index on purpose: jobs must refuse a tool the catalog
  // does not list, even when its files are embedded.
  EXPECT_EQ(folders.erase("job-unlisted"), 1u);
  // Works in both directions: it fails for a tool folder that the index forgot and for a listed id
  // that has no files. It would also fail if the index named the folder erased above.
  EXPECT_EQ(listed, folders);
  for (const std::string& id : folders) {
    for (const char* file : {"tool.json", "template.html", "icon.svg", "hooks.js", "styles.css"}) {
      EXPECT_TRUE(asset_find(table, "/tools/" + id + "/" + file).has_value()) << id << "/" << file;
    }
    const auto tool = nlohmann::json::parse(read_asset("/tools/" + id + "/tool.json"));
    // The id inside the tool's own description has to repeat its folder name, since the keys of
    // its files are built from that id.
    EXPECT_EQ(tool.at("id"), id);
  }
}

}  // namespace
}  // namespace zarvi::context
