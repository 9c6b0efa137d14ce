// How a request of the application origin is answered from the catalog: the entry for the path,
// else the path with ".html", else the path with "/index.html", else the application page
// "index.html"; and the media type to answer with. Pure functions, so the webview shell (whatever
// thread serves the request) and the tests call the same rule.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "context/asset_bytes.h"
#include "context/asset_table.h"

namespace zarvi::context {

struct ServedAsset {
  std::string key;             // the entry that answered, e.g. "/index.html" for the fallback
  AssetBytes body;             // its decompressed content
  std::string_view mime_type;  // e.g. "text/html; charset=utf-8" (static text)
};

// `request_path` is the path component of the request URI as it arrived (still percent-encoded;
// the caller strips query and fragment). Absent only when even "index.html" is absent: the shell
// then answers not found.
[[nodiscard]] std::optional<ServedAsset> serve_asset_request(const AssetTable& table,
                                                             std::string_view request_path);

// The media type for an entry, from the key's extension; an unknown extension is sniffed from the
// content ("text/plain; charset=utf-8" for UTF-8 text, else "application/octet-stream").
[[nodiscard]] std::string_view asset_mime_type(std::string_view key, std::span<const std::uint8_t> content);

}  // namespace zarvi::context
