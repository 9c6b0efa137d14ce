/*
 * Builds the application context around an empty catalog and checks what it carries: the catalog
 * it was given, the configuration, the version, the icon and the access authority. Several checks
 * compare addresses, because the context has to refer to existing data and not to copies. The
 * catalogs are static, so they outlive the contexts that point at them.
 */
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
  // The table sits in its own heap box. Moving the context hands over the box and leaves its
  // address alone, so pointers to the table taken before the move remain valid.
  const AssetTable* box = first.assets.get();
  Context second = std::move(first);
  EXPECT_EQ(second.assets.get(), box);
  EXPECT_EQ(&second.assets->data(), &catalog);
}

TEST(AppContext, CarriesTheAccessAuthorityOfTheAccessTable) {
  static const AssetCatalogData catalog{};
  const Context context = app_context(AssetTable(catalog));

  ASSERT_NE(context.access_authority, nullptr);
  // The exact sizes here and at the end pin the access table, so adding or removing a permission
  // means updating these numbers too.
  EXPECT_EQ(context.access_authority->table().allowed.size(), 125u);
  const auto granted = context.access_authority->check(
      {.name = "plugin:fs|read_file", .window_label = "main", .webview_label = "main"});
  // Stops before the dereference below and prints the refusal reason. A granted check also yields
  // the route that the command takes.
  ASSERT_TRUE(granted.has_value()) << granted.error();
  EXPECT_EQ(*granted, CommandRoute::Framework);
  EXPECT_EQ(context.access_authority->global_scope("fs").allow.size(), 6u);
}

}  // namespace
}  // namespace zarvi::context
