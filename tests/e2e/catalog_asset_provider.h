// The embedded catalog behind the shell's asset-provider interface: the test program serves the
// stand-in web application exactly as the catalog's serving rule answers it.
#pragma once

#include <optional>
#include <string_view>

#include "context/asset_table.h"
#include "shell/asset_provider.h"

namespace zarvi::e2e {

class CatalogAssetProvider : public shell::AssetProvider {
 public:
  explicit CatalogAssetProvider(context::AssetTable table) noexcept : table_(table) {}

  [[nodiscard]] std::optional<shell::ServedAsset> serve(std::string_view request_path) const override;

 private:
  context::AssetTable table_;
};

}  // namespace zarvi::e2e
