/*
 * Checks how a command name is split into plugin and command, the exact wording of two refusals,
 * and how a window address is turned into a full URL. The cases are tables of input and expected
 * output, with no state shared between them.
 */
#include "shell/framework_command.h"

#include <gtest/gtest.h>

#include "shell/access_check.h"
#include "shell/app_origin.h"

namespace zarvi::shell {
namespace {

TEST(FrameworkCommandTest, SplitsPluginAndCommand) {
  struct Case {
    std::string_view name;
    bool framework;
    std::string_view plugin;
    std::string_view command;
  };
  // The first "|" after the prefix splits the name, so "plugin:a|b|c" gives "a" and "b|c". Without
  // a "|" the rest is the plugin and the command is empty. The prefix must stand at the very start
  // in lower case.
  const Case cases[] = {
      {"plugin:fs|read_file", true, "fs", "read_file"},
      {"plugin:window|title", true, "window", "title"},
      {"plugin:a|b|c", true, "a", "b|c"},
      {"plugin:fs", true, "fs", ""},
      {"plugin:|x", true, "", "x"},
      {"desktop_poll_events", false, "", ""},
      {"Plugin:fs|read_file", false, "", ""},
      {" plugin:fs|read_file", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const auto parsed = parse_framework_command(c.name);
    ASSERT_EQ(parsed.has_value(), c.framework);
    // A name that is no framework command yields no value to look into, so its empty plugin and
    // command columns are not compared.
    if (!parsed) continue;
    EXPECT_EQ(parsed->plugin, c.plugin);
    EXPECT_EQ(parsed->command, c.command);
  }
}

TEST(FrameworkCommandTest, RefusalTexts) {
  EXPECT_EQ(command_not_found_message("nope"), "Command nope not found");
  EXPECT_EQ(command_not_allowed_message("plugin:fs|rename"), "Command plugin:fs|rename not allowed by ACL");
}

TEST(AppOriginTest, WindowAddressesWithoutASchemeArePagesOfTheAppOrigin) {
  // An address with a scheme is kept as it is. Others are put under the app origin with exactly
  // one slash between, and their escapes and fragment stay untouched.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"index.html", "zarvi-app://localhost/index.html"},
      {"/index.html", "zarvi-app://localhost/index.html"},
      {"index.html#/tool/a%2Fb%20c?x=1", "zarvi-app://localhost/index.html#/tool/a%2Fb%20c?x=1"},
      {"", "zarvi-app://localhost/"},
      {"about:blank", "about:blank"},
      {"https://example.com/x", "https://example.com/x"},
      {"zarvi-app://localhost/info/", "zarvi-app://localhost/info/"},
      {"info/press:x", "zarvi-app://localhost/info/press:x"},  // "/" comes before ":": no scheme
  };
  for (const auto& [url, resolved] : cases) {
    SCOPED_TRACE(std::string(url));
    EXPECT_EQ(resolve_window_url(url), resolved);
  }
}

}  // namespace
}  // namespace zarvi::shell
