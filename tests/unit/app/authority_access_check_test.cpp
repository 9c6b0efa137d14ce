/*
 * Builds the access check from the program's real access table and runs a list of framework
 * commands through it, comparing each verdict with the expected one. A command name is first split
 * by parse_framework_command, then given to the check together with the whole name and the
 * caller's labels. A refusal must also carry the exact error text.
 */
#include "app/authority_access_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "context/access_table.h"

namespace zarvi::app {
namespace {

// The program's own table, through the check the shell runs before a plugin sees a call.
TEST(AuthorityAccessCheck, GrantsExactlyTheTableToTheMainWindow) {
  const shell::AccessCheck check =
      authority_access_check(std::make_shared<const context::AccessAuthority>(context::build_access_table()));
  struct Case {
    std::string name;
    std::string window;
    bool allowed;
  };
  // Spelling counts in both columns: Read_File is refused although read_file from main is allowed,
  // and main2 and Main show that a label matches neither by prefix nor without regard to case.
  const Case cases[] = {
      {"plugin:fs|write_file", "main", true},
      {"plugin:fs|read_file", "main", true},
      {"plugin:fs|exists", "main", true},
      {"plugin:fs|stat", "main", false},
      {"plugin:fs|rename", "main", false},
      {"plugin:fs|copy_file", "main", false},
      {"plugin:dialog|save", "main", true},
      {"plugin:dialog|open", "main", false},
      {"plugin:dialog|message", "main", false},
      {"plugin:process|restart", "main", true},
      {"plugin:process|exit", "main", false},
      {"plugin:window|title", "main", true},
      {"plugin:window|set_title", "main", false},
      {"plugin:window|close", "main", false},
      {"plugin:webview|set_webview_zoom", "main", true},
      {"plugin:deep-link|get_current", "main", false},
      {"plugin:window-state|save_window_state", "main", false},
      {"plugin:updater|check", "main", true},
      {"plugin:notification|notify", "main", true},
      {"plugin:fs|Read_File", "main", false},
      {"plugin:fs|read_file", "presentation-controls", false},
      {"plugin:window|title", "presentation-controls", false},
      {"plugin:fs|read_file", "main2", false},
      {"plugin:fs|read_file", "Main", false},
  };
  for (const Case& c : cases) {
    const shell::Caller caller{.window_label = c.window, .webview_label = c.window, .webview_id = {}};
    const auto parts = shell::parse_framework_command(c.name);
    // Has to stop the test here, because *parts below may not be read when the name did not split.
    ASSERT_TRUE(parts.has_value()) << c.name;
    const Result<void> result = check({.name = c.name, .command = *parts, .caller = caller});
    EXPECT_EQ(result.has_value(), c.allowed) << c.name << " from " << c.window;
    // Also tests result, since the expectation above does not stop the loop and error() may not be
    // read on a success.
    if (!c.allowed && !result) {
      EXPECT_EQ(result.error(), "Command " + c.name + " not allowed by ACL");
    }
  }
}

}  // namespace
}  // namespace zarvi::app
