#include "context/app_config.h"

#include <gtest/gtest.h>

#include "base/url.h"
#include "context/identity.h"
#include "context/package_info.h"

namespace zarvi::context {
namespace {

TEST(AppConfig, NamesTheProductAsItsPackageDoes) {
  const AppConfig config = make_app_config();
  const PackageInfo package = make_package_info();
  EXPECT_EQ(config.product_name, package.name);
  EXPECT_EQ(config.version, to_string(package.version));
  EXPECT_EQ(config.identifier, kIdentifier);
  // Line 7 of the usage text keeps its column only with an address of this length.
  EXPECT_EQ(kPublicAddress, "https://zarvi.tools");
}

// The graphical run creates the configured windows itself: exactly one, the main window, which
// the user can shrink down to its minimum and the window manager places.
TEST(AppConfig, HoldsOneMainWindowForTheGraphicalRunToCreate) {
  const AppConfig config = make_app_config();
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowConfig& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_TRUE(main.create);
  ASSERT_TRUE(main.min_width && main.min_height);
  EXPECT_LT(*main.min_width, main.width);
  EXPECT_LT(*main.min_height, main.height);
  EXPECT_FALSE(main.max_width || main.max_height || main.x || main.y);
}

TEST(AppConfig, DeepLinksUseTheOneSchemeZarvi) {
  const AppConfig config = make_app_config();
  EXPECT_EQ(config.plugins.at("deep-link"),
            nlohmann::json::parse(R"({"desktop": {"schemes": ["zarvi"]}})"));
}

TEST(AppConfig, UpdaterHasOneEndpointAndNoKey) {
  const AppConfig config = make_app_config();
  const nlohmann::json& updater = config.plugins.at("updater");
  ASSERT_EQ(updater.size(), 2u);
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  const std::string endpoint = updater.at("endpoints")[0];
  EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
  EXPECT_TRUE(endpoint.ends_with("/updates/{{target}}/{{arch}}/latest.json")) << endpoint;

  // A placeholder of 37 upper-case letters and hyphens: no base64 key could look like that.
  const std::string pubkey = updater.at("pubkey");
  EXPECT_EQ(pubkey.size(), 37u);
  EXPECT_EQ(pubkey.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ-"), std::string::npos) << pubkey;
}

// Building the context would stop the process if the development address did not parse.
TEST(AppConfig, TheDevelopmentAddressIsAUrl) {
  const Result<base::Url> url = base::parse_url(make_app_config().dev_url);
  ASSERT_TRUE(url.has_value()) << url.error();
  EXPECT_EQ(url->href(), kDevUrl);
}

TEST(PackageInfo, HoldsTheParsedVersionAndEmptyTexts) {
  const PackageInfo info = make_package_info();
  EXPECT_EQ(info.name, "Zarvi");
  EXPECT_EQ(info.version, (SemVer{1, 1, 0, "", ""}));
  EXPECT_EQ(to_string(info.version), kVersion);
  EXPECT_EQ(info.authors, "");
  EXPECT_EQ(info.description, "");
  EXPECT_EQ(info.build_package_name, "zarvi-desktop");
}

}  // namespace
}  // namespace zarvi::context
