// The application menu under Xvfb: its accelerators reach the page's hooks while the page keeps
// its own editing keys, set_menu_data rebuilds Tools, and Open Exports Folder hands Downloads/Zarvi
// to the desktop's default handler.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/gui_menu_support.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kTitle = "Zarvi menu test";

// The page's hooks record each call; its keydown listener records the editing keys it sees.
constexpr const char* kRecordingHooks = R"JS(
window.__calls = [];
window.__zarviMenu = { open: (r) => __calls.push(["open", r]), setTheme: (t) => __calls.push(["theme", t]) };
window.__zarviZoom = { step: (n) => __calls.push(["zoom", n]) };
window.__keys = [];
document.addEventListener("keydown", (e) => { if (e.ctrlKey && e.key.length === 1) __keys.push(e.key.toLowerCase()); });
return true;)JS";

Result<json> calls_once(SelftestApp& app, std::size_t count) {
  return eval_until(app, "return window.__calls;", [count](const json& v) { return v.size() >= count; });
}

TEST(GuiMenu, ShortcutsReachThePagesHooksAndEditingKeysStayThePages) {
  auto test = start_menu_test_app("shortcuts");
  ASSERT_TRUE(test.has_value()) << test.error();
  SelftestApp& app = *(*test)->app;
  ASSERT_TRUE(app.eval(kRecordingHooks).has_value());

  struct Key {
    const char* key;
    json call;
  };
  const Key keys[] = {
      {"ctrl+shift+h", {"open", "#/"}},        {"ctrl+shift+p", {"open", "#/p"}},
      {"ctrl+shift+u", {"open", "#/u"}},       {"ctrl+shift+b", {"open", "#/start"}},
      {"ctrl+comma", {"open", "#/profile"}},   {"ctrl+equal", {"zoom", 1}},
      {"ctrl+minus", {"zoom", -1}},            {"ctrl+0", {"zoom", 0}},
  };
  std::vector<std::string> typed;
  json expected = json::array();
  for (const Key& k : keys) {
    typed.push_back(k.key);
    expected.push_back(k.call);
  }
  ASSERT_TRUE(type_keys(kTitle, typed).has_value());
  const auto calls = calls_once(app, expected.size());
  ASSERT_TRUE(calls.has_value()) << calls.error();
  EXPECT_EQ(*calls, expected);

  // No menu accelerator takes the editing keys: the page sees every one of them.
  ASSERT_TRUE(type_keys(kTitle, {"ctrl+a", "ctrl+c", "ctrl+v", "ctrl+x", "ctrl+z", "ctrl+y"}).has_value());
  const auto seen = eval_until(app, "return window.__keys;", [](const json& v) { return v.size() >= 6; });
  ASSERT_TRUE(seen.has_value()) << seen.error();
  EXPECT_EQ(*seen, json({"a", "c", "v", "x", "z", "y"}));
  EXPECT_EQ(*app.eval("return window.__calls.length;"), expected.size());
}

TEST(GuiMenu, SetMenuDataRebuildsToolsAndKeepsTheMenuOnABadArgument) {
  auto test = start_menu_test_app("set-menu-data");
  ASSERT_TRUE(test.has_value()) << test.error();
  SelftestApp& app = *(*test)->app;
  ASSERT_TRUE(app.eval(kRecordingHooks).has_value());

  const auto first = invoke_settled(app, "set_menu_data", json::parse(R"({"data": {"tools": [{"id": "qr", "name": "QR Code"}, ["chart", "Chart"]]}})"));
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, json({{"resolved", nullptr}}));
  ASSERT_TRUE(type_keys(kTitle, {"ctrl+n"}).has_value());
  auto calls = calls_once(app, 1);
  ASSERT_TRUE(calls.has_value()) << calls.error();

  // Another order moves the accelerator to the new first tool.
  const auto second = invoke_settled(app, "set_menu_data", json::parse(R"({"data": ["dark", [["chart", "Chart"], ["qr", "QR Code"]]]})"));
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, json({{"resolved", nullptr}}));
  ASSERT_TRUE(type_keys(kTitle, {"ctrl+n"}).has_value());
  calls = calls_once(app, 2);
  ASSERT_TRUE(calls.has_value()) << calls.error();

  // A refused argument leaves the menu as it was.
  const auto refused = invoke_settled(app, "set_menu_data", json::parse(R"({"data": {"tools": [["only-id"]]}})"));
  ASSERT_TRUE(refused.has_value()) << refused.error();
  EXPECT_EQ(*refused, json({{"rejected", "invalid args `data` for command `set_menu_data`: invalid length 1, expected "
                                         "struct MenuEntry with 2 elements"}}));
  ASSERT_TRUE(type_keys(kTitle, {"ctrl+n"}).has_value());
  calls = calls_once(app, 3);
  ASSERT_TRUE(calls.has_value()) << calls.error();
  EXPECT_EQ(*calls, json::parse(R"([["open", "#/tool/qr"], ["open", "#/tool/chart"], ["open", "#/tool/chart"]])"));
}

TEST(GuiMenu, OpenExportsFolderCreatesAndOpensDownloadsZarvi) {
  auto test = start_menu_test_app("open-exports");
  ASSERT_TRUE(test.has_value()) << test.error();
  const fs::path exports = (*test)->home.root() / "home" / "Downloads" / "Zarvi";
  ASSERT_FALSE(fs::exists(exports));

  // F10 opens File; two to the right is Window: Minimize, then Open Exports Folder.
  ASSERT_TRUE(type_keys(kTitle, {"F10", "Right", "Right", "Down", "Down", "Return"}).has_value());
  const std::vector<std::string> calls = (*test)->xdg_open.wait_for_calls(1, kPatience);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], exports.string());
  EXPECT_TRUE(fs::is_directory(exports));
}

}  // namespace
}  // namespace zarvi::e2e
