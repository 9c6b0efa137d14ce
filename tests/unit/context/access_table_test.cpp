/*
 * Pins the contents of the built access table, so that a grant added, dropped or widened by
 * accident fails a test. Each test builds its own table and looks at one side of it: the shape of
 * each grant, the number of keys per plugin, and the global scope lists.
 */
#include "context/access_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zarvi::context {
namespace {

TEST(AccessTable, GrantsEachOf125KeysOnceToLocalPagesOfMain) {
  const AccessTable table = build_access_table();
  ASSERT_EQ(table.allowed.size(), 125u);
  for (const auto& [key, grants] : table.allowed) {
    ASSERT_EQ(grants.size(), 1u) << key;
    const CommandGrant& grant = grants.front();
    EXPECT_FALSE(grant.scope_id.has_value()) << key;
    ASSERT_EQ(grant.windows.size(), 1u) << key;
    EXPECT_EQ(grant.windows.front().text(), "main") << key;
    EXPECT_TRUE(grant.webviews.empty()) << key;
    EXPECT_EQ(grant.context.kind, PageKind::Local) << key;
  }
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  EXPECT_EQ(table.own_commands, OwnCommandCheck::Off);
}

TEST(AccessTable, CountsGrantsPerPlugin) {
  std::map<std::string, int> per_plugin;
  // Iterating over a member of the temporary is sound because binding the data member keeps the
  // whole table alive for the loop.
  for (const auto& [key, grants] : build_access_table().allowed) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    const auto bar = key.find('|');
    ASSERT_NE(bar, std::string::npos) << key;
    // Takes the text between the 7 bytes of "plugin:" and the bar: in "plugin:fs|x" the bar is at
    // 9, which leaves "fs".
    ++per_plugin[key.substr(7, bar - 7)];
  }
  // These counts add up to 125, so a new key changes both this map and the total above.
  const std::map<std::string, int> expected = {
      {"app", 8},     {"dialog", 1},        {"event", 4}, {"fs", 10},      {"image", 5},
      {"menu", 22},   {"notification", 16}, {"path", 8},  {"process", 1},  {"resources", 1},
      {"tray", 12},   {"updater", 4},       {"webview", 5}, {"window", 28},
  };
  EXPECT_EQ(per_plugin, expected);
}

// What the entries admit is tested through FsScope on real folders.
TEST(AccessTable, HasOnlyTheFsGlobalScopeWithSixAllowEntries) {
  const AccessTable table = build_access_table();
  ASSERT_EQ(table.global_scopes.size(), 1u);
  const ScopeLists& fs = table.global_scopes.at("fs");
  EXPECT_EQ(fs.allow.size(), 6u);
  EXPECT_EQ(fs.allow.front(), (nlohmann::json{{"path", "$APPDATA/saved-state"}}));
  EXPECT_TRUE(fs.deny.empty());
}

}  // namespace
}  // namespace zarvi::context
