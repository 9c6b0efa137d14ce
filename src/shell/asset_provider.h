// Where the pages of the application origin come from. The application adapts its embedded
// catalog to this interface: the provider owns the serving rule (which entry answers a path, with
// its fallbacks) and the media type; the shell only turns the answer into a response, or into
// 404 when there is none.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/bytes.h"

namespace zarvi::shell {

struct ServedAsset {
  std::string mime_type;                // e.g. "text/html; charset=utf-8"
  std::span<const std::uint8_t> bytes;  // valid as long as `owner` lives
  std::shared_ptr<const void> owner;    // keeps the bytes alive until the webview has them

  // An answer that owns a copy of its bytes.
  [[nodiscard]] static ServedAsset from_bytes(Bytes bytes, std::string mime_type);
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;

  // The answer for one request path of the application origin, as it arrived (percent-encoded,
  // without query or fragment), or nothing (the shell answers 404). Called on worker threads,
  // several at a time.
  [[nodiscard]] virtual std::optional<ServedAsset> serve(std::string_view request_path) const = 0;
};

}  // namespace zarvi::shell
