/*
 * Gathers the parts of the application context and wraps the given catalog; app_context is the
 * by-value form of build_app_context.
 */
#include "context/context.h"

#include <utility>

namespace zarvi::context {

void build_app_context(Context& place, AssetTable assets) {
  AppConfig config = make_app_config();
  PackageInfo package_info = make_package_info();
  auto authority = std::make_shared<const AccessAuthority>(build_access_table());
  auto boxed_assets = std::make_unique<AssetTable>(std::move(assets));
  // The parts that can throw are built first, so a failure in one of them leaves place as it was.
  place = Context{
      .config = std::move(config),
      .package_info = std::move(package_info),
      .default_window_icon = default_window_icon(),
      .access_authority = std::move(authority),
      .assets = std::move(boxed_assets),
  };
}

Context app_context(AssetTable assets) {
  Context context;
  build_app_context(context, std::move(assets));
  return context;
}

}  // namespace zarvi::context
