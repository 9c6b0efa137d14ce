// A frontend folder made for one test: files written under a fresh scratch folder, built into a
// catalog by the generator and read through the runtime's AssetTable.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "catalog_gen/catalog_model.h"
#include "support/scratch_folder.h"

namespace zarvi::context::testing {

// The catalog of a folder, kept together with the model its tables point into (both on the heap,
// so moving this record leaves the table's views valid).
struct BuiltCatalog {
  std::unique_ptr<catalog_gen::CatalogModel> model;
  std::unique_ptr<catalog_gen::CatalogView> view;

  AssetTable table() const { return view->table(); }
};

inline BuiltCatalog build_folder(const std::map<std::string, std::string>& files) {
  const zarvi::testing::ScratchFolder folder("catalog");
  for (const auto& [path, content] : files) folder.write(path, content);
  auto model = catalog_gen::build_catalog(folder.path(), {.quality = 5, .jobs = 2});
  BuiltCatalog built{std::make_unique<catalog_gen::CatalogModel>(), nullptr};
  if (model) {
    *built.model = std::move(*model);
  } else {
    ADD_FAILURE() << model.error();
  }
  built.view = std::make_unique<catalog_gen::CatalogView>(*built.model);
  return built;
}

}  // namespace zarvi::context::testing
