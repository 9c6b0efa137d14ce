// The embedded catalog behind the shell's asset-provider interface: every path of the application
// origin is answered by the catalog's serving rule (context/asset_serving.h).
#pragma once

#include <optional>
#include <string_view>

#include "context/asset_table.h"
#include "shell/asset_provider.h"

namespace zarvi::app {

class CatalogAssets : public shell::AssetProvider {
 public:
  explicit CatalogAssets(context::AssetTable table) noexcept : table_(table) {}

  [[nodiscard]] std::optional<shell::ServedAsset> serve(std::string_view request_path) const override;

 private:
  context::AssetTable table_;
};

}  // namespace zarvi::app
