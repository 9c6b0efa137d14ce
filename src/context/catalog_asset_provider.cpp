#include "context/catalog_asset_provider.h"

#include <memory>
#include <string>
#include <utility>

#include "context/asset_serving.h"

namespace zarvi::context {

std::optional<shell::ServedAsset> CatalogAssetProvider::serve(std::string_view request_path) const {
  std::optional<ServedAsset> served = serve_asset_request(table_, request_path);
  if (!served) return std::nullopt;
  // The decoded body lives as long as the webview holds the answer.
  auto body = std::make_shared<const AssetBytes>(std::move(served->body));
  return shell::ServedAsset{.mime_type = std::string(served->mime_type), .bytes = body->bytes(), .owner = body};
}

}  // namespace zarvi::context
