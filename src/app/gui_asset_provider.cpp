/*
 * Adapts the catalog's answer to the shell's asset type, leaving an unanswered path as an empty
 * optional.
 */
#include "app/gui_asset_provider.h"

#include <memory>
#include <string>
#include <utility>

#include "context/asset_serving.h"

namespace zarvi::app {

std::optional<shell::ServedAsset> CatalogAssets::serve(std::string_view request_path) const {
  std::optional<context::ServedAsset> served = context::serve_asset_request(table_, request_path);
  if (!served) return std::nullopt;
  auto body = std::make_shared<const context::AssetBytes>(std::move(served->body));
  // `owner` shares the body, keeping alive the storage behind `bytes`.
  return shell::ServedAsset{.mime_type = std::string(served->mime_type), .bytes = body->bytes(), .owner = body};
}

}  // namespace zarvi::app
