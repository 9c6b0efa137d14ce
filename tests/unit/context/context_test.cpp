#include "context/context.h"

#include <gtest/gtest.h>

namespace zarvi::context {
namespace {

TEST(AppContext, ComposesTheRecordAroundTheGivenCatalog) {
  static const AssetCatalogData catalog{};
  const Context context = app_context(AssetTable(catalog));

  ASSERT_NE(context.assets, nullptr);
  EXPECT_EQ(&context.assets->data(), &catalog);
  EXPECT_EQ(context.config.identifier, "app.zarvi.Desktop");
  ASSERT_EQ(context.config.windows.size(), 1u);
  EXPECT_EQ(context.package_info.version, (SemVer{1, 1, 0, "", ""}));
  EXPECT_EQ(context.default_window_icon.rgba.data(), default_window_icon().rgba.data());
}

TEST(AppContext, MovesWithItsCatalogBox) {
  static const AssetCatalogData catalog{};
  Context first = app_context(AssetTable(catalog));
  const AssetTable* box = first.assets.get();
  Context second = std::move(first);
  EXPECT_EQ(second.assets.get(), box);
  EXPECT_EQ(&second.assets->data(), &catalog);
}

}  // namespace
}  // namespace zarvi::context
