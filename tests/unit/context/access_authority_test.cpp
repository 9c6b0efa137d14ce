/*
 * Checks who may call which command. A call is judged by its command name, the window and webview
 * labels, and the kind and address of the page it comes from; the answer is a route, to the
 * framework or to the program's own dispatcher, or a refusal. The large table runs against the
 * access table the program builds, while the smaller tests build tables of their own for rules it
 * does not show, such as denials and remote pages.
 */
#include "context/access_authority.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zarvi::context {
namespace {

// Built on first use and shared by the tests of the built table; it is const, so one test cannot
// change what another sees.
const AccessAuthority& authority() {
  static const AccessAuthority instance(build_access_table());
  return instance;
}

// The defaults describe a call from the main window's own page, so a case names just what differs.
// Leaving the route out means that the call must be refused.
struct Case {
  std::string name;
  std::string window = "main";
  std::string webview = "main";
  PageKind page = PageKind::Local;
  std::string url = {};
  std::optional<CommandRoute> route = std::nullopt;  // empty: refused
};

TEST(AccessAuthority, DecidesCallsAsTheTableSays) {
  // A name counts as a framework command by its "plugin:" opening. So plugin|fs:exists is routed
  // as the program's own, while plugin:fs, with no bar after it, is refused instead of falling
  // through to the dispatcher.
  const Case cases[] = {
      // Granted framework commands from the main window's own pages.
      {.name = "plugin:fs|write_file", .route = CommandRoute::Framework},
      {.name = "plugin:fs|exists", .route = CommandRoute::Framework},
      {.name = "plugin:fs|mkdir", .route = CommandRoute::Framework},
      {.name = "plugin:dialog|save", .route = CommandRoute::Framework},
      {.name = "plugin:process|restart", .route = CommandRoute::Framework},
      {.name = "plugin:window|title", .route = CommandRoute::Framework},
      {.name = "plugin:webview|set_webview_zoom", .route = CommandRoute::Framework},
      {.name = "plugin:app|version", .route = CommandRoute::Framework},
      // The window pattern decides even when the webview carries another label.
      {.name = "plugin:event|listen", .webview = "inner", .route = CommandRoute::Framework},
      // Not granted.
      {.name = "plugin:fs|rename"},
      {.name = "plugin:fs|copy_file"},
      {.name = "plugin:fs|stat"},
      {.name = "plugin:dialog|open"},
      {.name = "plugin:dialog|message"},
      {.name = "plugin:process|exit"},
      {.name = "plugin:window|set_title"},
      {.name = "plugin:window|close"},
      {.name = "plugin:app|app_hide"},
      {.name = "plugin:deep-link|get_current"},
      {.name = "plugin:deep-link|register"},
      {.name = "plugin:window-state|save_window_state"},
      {.name = "plugin:window-state|restore_state"},
      // Keys compare byte for byte.
      {.name = "plugin:fs|Write_File"},
      {.name = "plugin:Window|title"},
      {.name = "plugin:fs|write_file "},
      {.name = "plugin:fs"},
      {.name = "plugin:"},
      // Granted commands from any window but exactly "main".
      {.name = "plugin:window|title", .window = "presentation-controls",
       .webview = "presentation-controls"},
      {.name = "plugin:fs|write_file", .window = "presentation-controls",
       .webview = "presentation-controls"},
      {.name = "plugin:window|title", .window = "Main", .webview = "Main"},
      {.name = "plugin:window|title", .window = "main2", .webview = "main2"},
      {.name = "plugin:window|title", .window = "", .webview = ""},
      // A webview labelled "main" in another window gains nothing: webview patterns are empty.
      {.name = "plugin:window|title", .window = "other", .webview = "main"},
      // Granted commands from a page that is not the application's own.
      {.name = "plugin:fs|write_file", .page = PageKind::Remote, .url = "https://example.com/"},
      // The program's own commands: from its own pages to the dispatcher, whatever the window
      // (the dispatcher checks the label itself); from any other page refused.
      {.name = "desktop_poll_events", .route = CommandRoute::Own},
      {.name = "desktop_poll_events",
       .window = "presentation-controls",
       .route = CommandRoute::Own},
      {.name = "remote_fetch", .page = PageKind::Remote, .url = "https://example.com/"},
      {.name = "plugin|fs:exists", .route = CommandRoute::Own},
  };
  for (const Case& c : cases) {
    const auto decision = authority().check({.name = c.name,
                                             .window_label = c.window,
                                             .webview_label = c.webview,
                                             .page = c.page,
                                             .page_url = c.url});
    // Several cases share a command name and differ by window, so the failure text gives both.
    const std::string where = c.name + " from window \"" + c.window + "\"";
    if (c.route) {
      ASSERT_TRUE(decision.has_value()) << where << ": " << decision.error();
      EXPECT_EQ(*decision, *c.route) << where;
    } else {
      ASSERT_FALSE(decision.has_value()) << where;
      // The refusal reads the same whatever the cause, be it a missing grant, the wrong window or
      // a remote page.
      EXPECT_EQ(decision.error(), "Command " + c.name + " not allowed by ACL") << where;
    }
  }
}

// Makes a table with one grant under one key; a test adds denials or switches to it before handing
// it to an authority.
AccessTable table_with(const std::string& key, CommandGrant grant) {
  AccessTable table;
  table.allowed[key].push_back(std::move(grant));
  return table;
}

// For patterns known to be well formed; value() ends the test with an exception if one does not
// compile.
GlobPattern glob(std::string_view pattern) { return GlobPattern::compile(pattern).value(); }

TEST(AccessAuthority, DeniedEntryWinsOverAGrant) {
  AccessTable table = table_with("plugin:fs|exists", {.windows = {glob("main")}});
  // The grant on main would admit this call by itself. The denial covers any window, main
  // included, and takes precedence over it.
  table.denied["plugin:fs|exists"].push_back({.windows = {glob("*")}});
  const auto decision = AccessAuthority(std::move(table))
                            .check({.name = "plugin:fs|exists", .window_label = "main"});
  ASSERT_FALSE(decision.has_value());
  EXPECT_EQ(decision.error(), "Command plugin:fs|exists not allowed by ACL");
}

TEST(AccessAuthority, RemoteGrantAdmitsOnlyMatchingPages) {
  // The grant is open to any window, so the results below depend on the page alone.
  const AccessAuthority remote(table_with(
      "plugin:event|emit",
      {.windows = {glob("*")},
       .context = {.kind = PageKind::Remote, .remote_url = glob("https://tools.example/*")}}));
  const auto call = [&remote](PageKind page, std::string_view url) {
    return remote.check({.name = "plugin:event|emit", .window_label = "main", .page = page,
                         .page_url = url})
        .has_value();
  };
  EXPECT_TRUE(call(PageKind::Remote, "https://tools.example/a"));
  EXPECT_FALSE(call(PageKind::Remote, "https://evil.example/a"));
  // The address matches the pattern, but a local page does not satisfy a remote grant: the kind of
  // page has to agree as well as the address.
  EXPECT_FALSE(call(PageKind::Local, "https://tools.example/a"));
}

TEST(AccessAuthority, OwnCommandCheckLooksOwnCommandsUp) {
  AccessTable table = table_with("desktop_poll_events", {.windows = {glob("main")}});
  // With this switch on, own commands need a grant like framework ones. The built table lets
  // desktop_poll_events through from presentation-controls; here a window other than main is
  // refused.
  table.own_commands = OwnCommandCheck::On;
  const AccessAuthority checked(std::move(table));
  EXPECT_EQ(checked.check({.name = "desktop_poll_events", .window_label = "main"}),
            CommandRoute::Own);
  EXPECT_FALSE(checked.check({.name = "desktop_poll_events", .window_label = "other"}));
  // An own command with no entry at all is refused too, even from the main window.
  EXPECT_FALSE(checked.check({.name = "reword_generate", .window_label = "main"}));
}

// The cut is made at the first bar, so a later bar stays in the command part: fs and read|file.
// Without the opening or without a bar there is no result.
TEST(SplitFrameworkCommand, SplitsAtTheFirstBar) {
  const auto split = split_framework_command("plugin:fs|read|file");
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->plugin, "fs");
  EXPECT_EQ(split->command, "read|file");
  EXPECT_FALSE(split_framework_command("plugin:fs").has_value());
  EXPECT_FALSE(split_framework_command("desktop_poll_events").has_value());
}

TEST(AccessAuthority, GlobalScopeOfAPluginWithoutOneIsEmpty) {
  // The number follows the built table: adding or removing an allowed path for fs there means
  // changing it here.
  EXPECT_EQ(authority().global_scope("fs").allow.size(), 6u);
  // A plugin without a scope gives two empty lists, not an error, so a caller needs no special
  // case for it.
  const ScopeLists none = authority().global_scope("dialog");
  EXPECT_TRUE(none.allow.empty() && none.deny.empty());
}

}  // namespace
}  // namespace zarvi::context
