#include "context/app_config.h"

#include <gtest/gtest.h>

#include "context/identity.h"
#include "context/package_info.h"

namespace zarvi::context {
namespace {

TEST(AppConfig, NamesTheProduct) {
  const AppConfig config = make_app_config();
  EXPECT_EQ(config.product_name, "Zarvi");
  EXPECT_EQ(config.version, "1.1.0");
  EXPECT_EQ(config.identifier, "app.zarvi.Desktop");
  // Line 7 of the usage text keeps its column only with an address of this length.
  EXPECT_EQ(kPublicAddress, "https://zarvi.tools");
}

TEST(AppConfig, ConfiguresExactlyTheMainWindow) {
  const AppConfig config = make_app_config();
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowConfig& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Zarvi");
  EXPECT_EQ(main.width, 1200);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.min_width, 300);
  EXPECT_EQ(main.min_height, 300);
  EXPECT_LT(*main.min_width, main.width);
  EXPECT_LT(*main.min_height, main.height);
  // No maximum size and no initial position: the window manager places it.
  EXPECT_FALSE(main.max_width || main.max_height || main.x || main.y);
  EXPECT_TRUE(main.create && main.visible && main.resizable && main.decorations && main.focus);
  EXPECT_FALSE(main.center || main.maximized || main.fullscreen || main.transparent ||
               main.always_on_top || main.incognito || main.use_https_scheme ||
               main.javascript_disabled);
  EXPECT_FALSE(main.user_agent || main.parent || main.devtools || main.theme ||
               main.data_directory || main.proxy_url);
  EXPECT_EQ(main.title_bar_style, TitleBarStyle::Visible);
  EXPECT_EQ(main.scroll_bar_style, ScrollBarStyle::Default);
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

TEST(AppConfig, OnlyTheTwoPluginsAreConfigured) {
  const AppConfig config = make_app_config();
  std::vector<std::string> names;
  for (const auto& [name, value] : config.plugins) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"deep-link", "updater"}));
}

TEST(AppConfig, PackagingAndSecurity) {
  const AppConfig config = make_app_config();
  EXPECT_EQ(config.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                    "icons/128x128@2x.png", "icons/icon.icns",
                                                    "icons/icon.ico"}));
  EXPECT_EQ(config.external_bin, (std::vector<std::string>{"bin/zarvi-cli"}));
  EXPECT_EQ(config.frontend_dist, "../dist");
  EXPECT_EQ(config.dev_url, "http://localhost:5173/");
  EXPECT_FALSE(config.security.csp.has_value());
  EXPECT_FALSE(config.security.dev_csp.has_value());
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
