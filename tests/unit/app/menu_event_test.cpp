// Menu item ids as the page's hooks receive them.
#include <gtest/gtest.h>

#include "app/menu_event.h"

namespace zarvi::app {
namespace {

// The prefix picks the hook and the text after it becomes the argument. After `zarvi:` or
// `zarvi-theme:` it is passed on as a quoted, escaped string; after `zarvi-zoom:` it must be a
// whole decimal number that fits a 32-bit int. So `zarvi-zoom:+0007` gives `step(7)`, while
// 2147483648, one past the largest value, gives nothing. Case counts, so `Zarvi:#/` matches no
// prefix.
TEST(MenuHookScript, TurnsEachIdIntoItsHookCallOrNothing) {
  struct Case {
    const char* id;
    // Empty when the id yields no script at all, unlike a script with an empty argument: `zarvi:`
    // still calls `open("")`.
    std::optional<std::string> script;
  };
  const Case cases[] = {
      {"zarvi:#/", R"(window.__zarviMenu&&window.__zarviMenu.open("#/"))"},
      {"zarvi:#/tool/a\"b\\c", R"(window.__zarviMenu&&window.__zarviMenu.open("#/tool/a\"b\\c"))"},
      {"zarvi:", R"(window.__zarviMenu&&window.__zarviMenu.open(""))"},
      {"zarvi-theme:dark", R"(window.__zarviMenu&&window.__zarviMenu.setTheme("dark"))"},
      {"zarvi-theme:Not Checked", R"(window.__zarviMenu&&window.__zarviMenu.setTheme("Not Checked"))"},
      {"zarvi-zoom:1", "window.__zarviZoom&&window.__zarviZoom.step(1)"},
      {"zarvi-zoom:-1", "window.__zarviZoom&&window.__zarviZoom.step(-1)"},
      {"zarvi-zoom:0", "window.__zarviZoom&&window.__zarviZoom.step(0)"},
      {"zarvi-zoom:+0007", "window.__zarviZoom&&window.__zarviZoom.step(7)"},
      {"zarvi-zoom:-2147483648", "window.__zarviZoom&&window.__zarviZoom.step(-2147483648)"},
      {"zarvi-zoom:2147483647", "window.__zarviZoom&&window.__zarviZoom.step(2147483647)"},
      {"zarvi-zoom:2147483648", std::nullopt},
      {"zarvi-zoom:", std::nullopt},
      {"zarvi-zoom:-", std::nullopt},
      {"zarvi-zoom:+", std::nullopt},
      {"zarvi-zoom:1.5", std::nullopt},
      {"zarvi-zoom: 1", std::nullopt},
      {"zarvi-zoom:1 ", std::nullopt},
      {"zarvi-zoom:--1", std::nullopt},
      {"open_exports", std::nullopt},
      {"Zarvi:#/", std::nullopt},
      {"other", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(menu_hook_script(c.id), c.script);
  }
}

}  // namespace
}  // namespace zarvi::app
