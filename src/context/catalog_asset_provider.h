// The embedded catalog behind the shell's asset-provider interface: every path of the application
// origin is answered by the catalog's serving rule (asset_serving.h). The one adapter that the
// graphical run, the job applications and the test programs all serve their pages through.
#pragma once

#include <optional>
#include <string_view>

#include "context/asset_table.h"
#include "shell/asset_provider.h"

namespace zarvi::context {

class CatalogAssetProvider final : public shell::AssetProvider {
 public:
  explicit CatalogAssetProvider(AssetTable table) noexcept : table_(table) {}

  [[nodiscard]] std::optional<shell::ServedAsset> serve(std::string_view request_path) const override;

 private:
  AssetTable table_;
};

}  // namespace zarvi::context
