// The application context that every application of the program is built from: configuration,
// package information, default window icon, the access authority and the embedded asset catalog. Made once per process,
// on the context-creation thread, from constants of the build.
#pragma once

#include <memory>

#include "context/access_authority.h"
#include "context/app_config.h"
#include "context/asset_table.h"
#include "context/default_icon.h"
#include "context/package_info.h"

namespace zarvi::context {

struct Context {
  AppConfig config;
  PackageInfo package_info;
  Icon default_window_icon;
  // Shared, so the shell's access check can keep it while the context moves on.
  std::shared_ptr<const AccessAuthority> access_authority;
  // Boxed so the context can move around cheaply and the shell can hold the provider on its own.
  std::unique_ptr<AssetTable> assets;
};

// Fills `place` with the configuration, the package information, the default icon, the access
// authority (from the access table) and `assets`.
// Throws std::logic_error when a constant of the build does not parse (a broken build).
void build_app_context(Context& place, AssetTable assets);

// Builds the context of this process around the catalog it is given.
[[nodiscard]] Context app_context(AssetTable assets);

}  // namespace zarvi::context
