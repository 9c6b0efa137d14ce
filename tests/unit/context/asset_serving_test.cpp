// The request-serving rule of the application origin and its media types.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "context/asset_serving.h"

namespace zarvi::context {
namespace {

// The request is the path as it arrives, percent escapes included. The served key names the entry
// expected to answer, which often differs from the path asked for.
struct ServeCase {
  std::string request;
  std::string served_key;
};

// The cases cover an exact entry, the key with ".html" added, the key with "/index.html" added,
// and the application page as the last resort. "/info/press/" loses its trailing slash, has no
// entry as "/info/press", and is answered by "/info/press.html".
TEST(ServeAssetRequest, AnswersFromTheEntryOrItsFallbacks) {
  const ServeCase cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html/", "/index.html"},
      {"/%69ndex.html", "/index.html"},
      {"/info/press.html", "/info/press.html"},
      {"/info/press", "/info/press.html"},
      {"/info/press/", "/info/press.html"},
      {"/info//press", "/info/press.html"},
      {"/info", "/info/index.html"},
      {"/info/", "/info/index.html"},
      {"/penpot-plugin/", "/penpot-plugin/index.html"},
      {"/fonts/stand-in%5Bwght%5D.txt", "/fonts/stand-in[wght].txt"},
      {"/fonts/stand-in[wght].txt", "/fonts/stand-in[wght].txt"},
      {"/.well-known/security.txt", "/.well-known/security.txt"},
      {"/catalog/fonts/.gitkeep", "/catalog/fonts/.gitkeep"},
      // Routes, folders without a page, wrong case, ".." and junk all get the application page.
      {"/tool/gradient", "/index.html"},
      {"/tools/gradient", "/index.html"},
      {"/tools/gradient/", "/index.html"},
      {"/INFO/press", "/index.html"},
      {"/info/../index.html", "/index.html"},
      {"/tools/gradient/%2E%2E/%2E%2E/info/press.html", "/index.html"},
      {"/%", "/index.html"},
      {"/%zz", "/index.html"},
      {"/%FF%FE", "/index.html"},
  };
  const AssetTable table = embedded_asset_table();
  for (const ServeCase& c : cases) {
    const auto served = serve_asset_request(table, c.request);
    // This catalog holds the application page, so even a malformed request such as "/%zz" gets an
    // answer. Absence is an error here, and the lines below dereference the result.
    ASSERT_TRUE(served.has_value()) << c.request;
    EXPECT_EQ(served->key, c.served_key) << c.request;
    // Compares the body with a direct lookup of the expected key, so an answer with the right key
    // but another entry's content fails.
    EXPECT_EQ(served->body.view(), asset_get(table, c.served_key)->view()) << c.request;
  }
}

// The type belongs to the entry that was served, not to the path in the request. "/nothing.png"
// has no entry, falls back to the application page and is therefore HTML, not an image.
TEST(ServeAssetRequest, GivesTheMediaTypeOfTheEntryThatAnswered) {
  const AssetTable table = embedded_asset_table();
  EXPECT_EQ(serve_asset_request(table, "/info/press")->mime_type, "text/html; charset=utf-8");
  EXPECT_EQ(serve_asset_request(table, "/_app/main.js")->mime_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(serve_asset_request(table, "/catalog/tools/index.json")->mime_type, "application/json");
  EXPECT_EQ(serve_asset_request(table, "/icons/32x32.png")->mime_type, "image/png");
  EXPECT_EQ(serve_asset_request(table, "/nothing.png")->mime_type, "text/html; charset=utf-8");
}

// A one-entry table needs no generator: with one slot every key hashes to it.
struct OneEntryCatalog {
  explicit OneEntryCatalog(std::string key_text) : key(std::move(key_text)) {
    entry = {0, static_cast<std::uint32_t>(key.size()), 0, 1};
    // The spans set here point at members of this same object. It has to outlive a table made from
    // its data, and copying or moving it would leave the new object's spans pointing at the old
    // one.
    data.pilots = {&pilot, 1};
    data.entries = {&entry, 1};
    data.keys = key;
    data.bodies = {&empty_stream, 1};
  }
  std::string key;
  std::uint32_t pilot = 0;
  AssetIndexEntry entry{};
  // The stored form of an empty file, which is why the tests below expect an empty body for the
  // entry.
  std::uint8_t empty_stream = 0x3B;
  AssetCatalogData data;
};

// Bytes that are not valid UTF-8 turn into U+FFFD, which is EF BF BD in UTF-8 and part of this
// catalog's key. "%FF" can never occur in UTF-8 and "%C3" is a first byte without its second, so
// each becomes one replacement. "%EF%BF%BD" spells that character directly.
TEST(ServeAssetRequest, ReadsDecodedBytesAsUtf8WithReplacement) {
  const OneEntryCatalog catalog("/caf\xEF\xBF\xBD.txt");
  const AssetTable table(catalog.data);
  for (const std::string request : {"/caf%FF.txt", "/caf%EF%BF%BD.txt", "/caf%C3.txt", "/caf%ED%A0%80.txt"}) {
    const auto served = serve_asset_request(table, request);
    // "%ED%A0%80" is a surrogate: three bytes, each replaced, so it names another key.
    if (request == "/caf%ED%A0%80.txt") {
      // The key would hold three replacement characters instead of one. With no application page
      // in this catalog to fall back to, the miss gives no answer.
      EXPECT_FALSE(served.has_value()) << request;
      continue;
    }
    ASSERT_TRUE(served.has_value()) << request;
    EXPECT_EQ(served->key, catalog.key);
    EXPECT_TRUE(served->body.empty());
  }
}

// The fallback to the application page works through an ordinary lookup, so without that entry a
// miss stays a miss. Adding ".html" still works, as "/only" shows.
TEST(ServeAssetRequest, WithoutTheApplicationPageAMissingPathIsNotFound) {
  const OneEntryCatalog catalog("/only.html");
  const AssetTable table(catalog.data);
  EXPECT_EQ(serve_asset_request(table, "/only")->key, "/only.html");
  EXPECT_FALSE(serve_asset_request(table, "/").has_value());
  EXPECT_FALSE(serve_asset_request(table, "/other").has_value());
  // A default-constructed table has to answer "not found" for a request like a filled one does.
  EXPECT_FALSE(serve_asset_request(AssetTable(), "/").has_value());
}

// A known extension decides alone, whatever its letter case. With an unknown or absent one the
// content decides: readable UTF-8 text is plain text, other bytes are a binary stream, and empty
// content counts as text.
TEST(AssetMimeType, FollowsTheExtensionThenTheContent) {
  struct MimeCase {
    std::string key;
    std::string content;
    std::string type;
  };
  // The explicit length 3 keeps the bytes after the leading NUL in the first blob. "/cut.unknown"
  // ends in the middle of a two-byte character and counts as binary. In "/long.unknown" such a
  // character takes offsets 4095 and 4096, so it straddles a 4096-byte boundary, yet it is
  // complete and the content must remain text.
  const MimeCase cases[] = {
      {"/index.html", "", "text/html; charset=utf-8"},
      {"/a/B.HTML", "", "text/html; charset=utf-8"},
      {"/x.mjs", "", "text/javascript; charset=utf-8"},
      {"/x.css", "", "text/css; charset=utf-8"},
      {"/x.svg", "", "image/svg+xml"},
      {"/x.wasm", "", "application/wasm"},
      {"/fonts/Inter[wght].woff2", "", "font/woff2"},
      {"/manifest.webmanifest", "", "application/manifest+json"},
      {"/voice/a.mp3", "", "audio/mpeg"},
      {"/.well-known/security.txt", "", "text/plain; charset=utf-8"},
      {"/LICENSE", "MIT License\n", "text/plain; charset=utf-8"},
      {"/notes.unknown", "caf\xC3\xA9", "text/plain; charset=utf-8"},
      {"/blob.unknown", std::string("\x00\x01\x02", 3), "application/octet-stream"},
      {"/blob.unknown", "\xFF\xFE", "application/octet-stream"},
      {"/cut.unknown", "ab\xC3", "application/octet-stream"},
      {"/long.unknown", std::string(4095, 'a') + "\xC3\xA9", "text/plain; charset=utf-8"},
      {"/.gitkeep", "", "text/plain; charset=utf-8"},
  };
  for (const MimeCase& c : cases) {
    const std::span<const std::uint8_t> content(reinterpret_cast<const std::uint8_t*>(c.content.data()),
                                                c.content.size());
    EXPECT_EQ(asset_mime_type(c.key, content), c.type) << c.key;
  }
}

}  // namespace
}  // namespace zarvi::context
