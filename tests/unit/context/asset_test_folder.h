// A frontend folder made for one test: files written under a fresh temporary folder, built into
// a catalog by the generator and read through the runtime's AssetTable.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "catalog_gen/catalog_model.h"

namespace zarvi::context::testing {

class TestFolder {
 public:
  explicit TestFolder(const std::string& tag) {
    static int counter = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("zarvi-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~TestFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }

  void write(const std::string& relative, const std::string& content) const {
    const auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

 private:
  std::filesystem::path root_;
};

// The catalog of a folder, kept together with the model its tables point into (both on the heap,
// so moving this record leaves the table's views valid).
struct BuiltCatalog {
  std::unique_ptr<catalog_gen::CatalogModel> model;
  std::unique_ptr<catalog_gen::CatalogView> view;

  AssetTable table() const { return view->table(); }
};

inline BuiltCatalog build_folder(const std::map<std::string, std::string>& files) {
  TestFolder folder("catalog");
  for (const auto& [path, content] : files) folder.write(path, content);
  auto model = catalog_gen::build_catalog(folder.root(), {.quality = 5, .jobs = 2});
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
