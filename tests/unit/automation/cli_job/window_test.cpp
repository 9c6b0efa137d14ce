#include "automation/cli_job/window.h"

#include <gtest/gtest.h>

#include "automation/cli_job/bridge_script.h"

namespace zarvi::automation::cli_job {
namespace {

TEST(CliToolWindow, AddressesTheToolPageWithItsQuery) {
  struct Case {
    std::string tool_id;
    std::string query;
    std::string address;
  };
  const Case cases[] = {
      {"qr-code", "url=a%20b&export=1", "index.html#/tool/qr-code?url=a%20b&export=1"},
      // The id is encoded, the query (already encoded by the grammar) is not encoded again.
      {"a/b c", "x=%2F&export=1", "index.html#/tool/a%2Fb%20c?x=%2F&export=1"},
      {"é", "export=1", "index.html#/tool/%C3%A9?export=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(tool_page_address({c.tool_id, c.query, std::nullopt, false}), c.address);
}

TEST(CliToolWindow, RefusesAnAddressThatCannotBeLoaded) {
  struct Case {
    std::string tool_id;
    std::string query;
    std::string reason;  // empty: the address can be built
  };
  const Case cases[] = {
      {"echo-text", "text=%FF&export=1", ""},
      {"\xFF", "export=1", ""},  // the id is percent-encoded
      {"echo-text", "t\xC3\xA9=1", ""},
      {"echo-text", "na\xFFme=x&export=1", "its address is not valid UTF-8"},
      {"echo-text", "t\xC3=1", "its address is not valid UTF-8"},
      {"echo-text", std::string("text=a\0b", 8), "its address contains a NUL character"},
      {"echo-text", std::string("\0\xFF", 2), "its address contains a NUL character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const Result<void> checked = check_tool_page_address({c.tool_id, c.query, std::nullopt, false});
    EXPECT_EQ(checked.has_value(), c.reason.empty());
    if (!checked) {
      EXPECT_EQ(checked.error(), c.reason);
    }
  }
}

TEST(CliToolWindow, IsOffScreenUnfocusedWithTheBridgeOnly) {
  const RunRequest request{"qr-code", "export=1", "out.png", false};
  const shell::WindowConfig config = tool_window_config(request);
  EXPECT_EQ(config.label, "main");
  EXPECT_EQ(config.title, "Zarvi");
  EXPECT_EQ(config.size.width, 1200);
  EXPECT_EQ(config.size.height, 800);
  ASSERT_TRUE(config.position.has_value());
  EXPECT_EQ(config.position->x, -4000);
  EXPECT_EQ(config.position->y, -4000);
  EXPECT_EQ(config.visibility, shell::Visibility::Shown);
  EXPECT_EQ(config.focus, shell::Focus::Leave);
  EXPECT_EQ(config.surface, shell::Surface::Offscreen);
  ASSERT_EQ(config.init_scripts.size(), 1u);
  EXPECT_EQ(config.init_scripts[0], bridge_script(request));
}

}  // namespace
}  // namespace zarvi::automation::cli_job
