// Writes a built catalog into the build tree: the blob of stored streams ("asset_catalog.bin"),
// the C++ tables that index it and pull it in with `.incbin` ("asset_catalog.cpp"), and a Make-style
// depfile naming every frontend file and folder, so that an edited, added or removed file re-runs
// the generator. Files whose content is unchanged are not rewritten.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "catalog_gen/catalog_model.h"

namespace zarvi::catalog_gen {

struct EmitPaths {
  std::filesystem::path out_dir;   // receives asset_catalog.cpp and asset_catalog.bin
  std::filesystem::path depfile;   // optional
};

[[nodiscard]] Result<void> emit_catalog(const CatalogModel& model, const EmitPaths& paths);

}  // namespace zarvi::catalog_gen
