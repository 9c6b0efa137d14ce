// The request-serving rule of the application origin and the media types it answers with.
#include "context/asset_serving.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/percent_encoding.h"
#include "base/utf8.h"

namespace zarvi::context {

namespace {

struct MimeByExtension {
  std::string_view extension;  // lower case, with the dot
  std::string_view type;
};

// Types the web application's files use; text types say their charset because the page is UTF-8.
constexpr std::array kMimeTypes = std::to_array<MimeByExtension>({
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".cjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".wasm", "application/wasm"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".apng", "image/apng"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".avif", "image/avif"},
    {".ico", "image/x-icon"},
    {".bmp", "image/bmp"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
    {".ogg", "audio/ogg"},
    {".m4a", "audio/mp4"},
    {".mp4", "video/mp4"},
    {".webm", "video/webm"},
    {".vtt", "text/vtt; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
    {".md", "text/markdown; charset=utf-8"},
    {".csv", "text/csv; charset=utf-8"},
    {".xml", "application/xml"},
    {".pdf", "application/pdf"},
    {".zip", "application/zip"},
    {".glb", "model/gltf-binary"},
    {".gltf", "model/gltf+json"},
    {".cube", "text/plain; charset=utf-8"},
    {".c2pa", "application/c2pa"},
});

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
constexpr std::string_view kBinary = "application/octet-stream";

// Only the name after the last slash is searched, so a dot in a folder name is not taken for an
// extension: "/v1.2/Logo.PNG" gives ".png", while "/v1.2/readme" gives an empty string.
std::string lower_extension(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".config", counts as having no extension.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot));
  // Only A to Z are folded, which keeps the result independent of the locale.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return ext;
}

// UTF-8 without NUL bytes, judged on the first 4 KiB; a sequence cut by the sample's end counts.
bool looks_like_text(std::span<const std::uint8_t> content) {
  constexpr std::size_t kSample = 4096;
  std::string_view text(reinterpret_cast<const char*>(content.data()), std::min(content.size(), kSample));
  if (text.find('\0') != std::string_view::npos) return false;
  if (base::is_valid_utf8(text)) return true;
  // Here the sample was the whole content, so no sequence was cut and the bad bytes are really
  // part of it.
  if (content.size() <= kSample) return false;
  // A UTF-8 character has at most four bytes, so a cut leaves at most three of them at the end. A
  // four-byte character starting at offset 4094 leaves two bytes in the sample, and the second
  // pass accepts the text.
  for (int cut = 1; cut <= 3; ++cut) {
    text.remove_suffix(1);
    if (base::is_valid_utf8(text)) return true;
  }
  return false;
}

// A stream that does not decode gives the same absent result as a missing key, so the caller goes
// on to its next candidate.
std::optional<ServedAsset> answer(const AssetTable& table, std::string key) {
  std::optional<AssetBytes> body = asset_get(table, key);
  if (!body) return std::nullopt;
  // The type is worked out before key and body are moved away. It points at static text, so it
  // outlives both.
  const std::string_view mime = asset_mime_type(key, body->bytes());
  return ServedAsset{std::move(key), std::move(*body), mime};
}

}  // namespace

std::string_view asset_mime_type(std::string_view key, std::span<const std::uint8_t> content) {
  const std::string ext = lower_extension(key);
  // The comparison is exact and relies on the table being lower case. An empty extension equals no
  // row and falls through to the content check.
  for (const MimeByExtension& known : kMimeTypes) {
    if (known.extension == ext) return known.type;
  }
  return looks_like_text(content) ? kPlainText : kBinary;
}

std::optional<ServedAsset> serve_asset_request(const AssetTable& table, std::string_view request_path) {
  // One trailing slash is dropped so that "/docs/" and "/docs" give the same candidates. A bare
  // "/" becomes empty here and turns into the application page below.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = base::utf8_lossy(base::percent_decode_lenient(request_path));
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  // The order is the priority. For "/about" the keys tried are "/about", "/about.html",
  // "/about/index.html" and "/index.html", and the first that decodes wins, so an unknown path
  // gets the application page instead of an absent result.
  const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html",
                                                 std::string("index.html")};
  for (const std::string& candidate : candidates) {
    if (auto served = answer(table, asset_key_from_path(candidate))) return served;
  }
  return std::nullopt;
}

}  // namespace zarvi::context
