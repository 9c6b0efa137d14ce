#include "automation/cli_job/window.h"

#include <gtest/gtest.h>

#include "automation/cli_job/bridge_script.h"
#include "context/app_config.h"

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

// What a wrong setting would break: the page of another request or a second script, a window the
// render host cannot find again, a page WebKit does not render or that lays out unlike the main
// window's (the export would differ from the one made there), or a window a user sees or types into.
TEST(CliToolWindow, RunsTheRequestedPageAsTheMainWindowWouldButUnseen) {
  const context::WindowConfig main_window = context::make_app_config().windows.at(0);
  const RunRequest requests[] = {{"qr-code", "export=1", "out.png", false},
                                 {"echo-text", "text=a%20b", std::nullopt, true}};
  for (const RunRequest& request : requests) {
    SCOPED_TRACE(request.tool_id);
    const shell::WindowConfig config = tool_window_config(request);
    EXPECT_EQ(config.url, tool_page_address(request));
    EXPECT_EQ(config.init_scripts, std::vector<std::string>{bridge_script(request)});
    EXPECT_EQ(config.label, kToolWindowLabel);

    EXPECT_EQ(config.title, main_window.title);
    EXPECT_EQ(config.size.width, main_window.width);
    EXPECT_EQ(config.size.height, main_window.height);
    // Shown, so that WebKit renders the page and runs its frames and timers.
    EXPECT_EQ(config.visibility, shell::Visibility::Shown);

    EXPECT_EQ(config.focus, shell::Focus::Leave);
    EXPECT_EQ(config.surface, shell::Surface::Offscreen);
    // Were it drawn after all: wholly above and left of (0, 0), where no screen is.
    ASSERT_TRUE(config.position.has_value());
    EXPECT_LE(config.position->x + config.size.width, 0);
    EXPECT_LE(config.position->y + config.size.height, 0);
  }
}

}  // namespace
}  // namespace zarvi::automation::cli_job
