// The presentation window under Xvfb: window.open("about:blank") opens it once, the opener's
// focus() and close() reach it, it goes with the main window, and what it calls is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string_view>
#include <thread>

#include "e2e/gui_menu_support.h"
#include "support/wait_until.h"

namespace zarvi::e2e {
namespace {

using nlohmann::json;

const std::vector<std::string> kBoth{"main", "presentation-controls"};
const std::vector<std::string> kMainOnly{"main"};

// The menu test program with the presentation window open, its window object in `window.__p`.
Result<std::unique_ptr<MenuTestApp>> start_with_presentation(std::string_view log_name) {
  std::unique_ptr<MenuTestApp> test = ZARVI_TRY(start_menu_test_app(log_name));
  const json opened = ZARVI_TRY(test->app->eval("window.__p = window.open('about:blank'); return window.__p !== null;"));
  if (opened != json(true)) return fail("window.open gave no window: " + opened.dump());
  ZARVI_TRY(wait_windows(*test->app, kBoth));
  return test;
}

Result<std::string> focused_window_name() {
  const std::string name = ZARVI_TRY(xdotool({"getwindowfocus", "getwindowname"}));
  return name.substr(0, name.find('\n'));
}

TEST(GuiPresentation, OpensOnceFocusesAndClosesFromTheOpener) {
  auto test = start_menu_test_app("presentation-open");
  ASSERT_TRUE(test.has_value()) << test.error();
  SelftestApp& app = *(*test)->app;

  // Anything but about:blank opens nothing.
  EXPECT_EQ(*app.eval("return [window.open('https://example.com/') === null,"
                      " window.open('index.html') === null];"),
            json({true, true}));
  EXPECT_EQ(*app.window_labels(), kMainOnly);

  EXPECT_EQ(*app.eval("window.__p = window.open('about:blank'); return window.__p !== null;"), json(true));
  ASSERT_TRUE(wait_windows(app, kBoth).has_value());
  // A second request while it is open opens nothing and leaves the first alone.
  EXPECT_EQ(*app.eval("return window.open('about:blank') === null && !window.__p.closed;"), json(true));
  EXPECT_EQ(*app.window_labels(), kBoth);

  // Its title follows the document; the opener's focus() gives it the keyboard.
  ASSERT_TRUE(app.eval("window.__p.document.title = 'Slides'; return true;").has_value());
  ASSERT_TRUE(type_keys("Zarvi menu test", {}).has_value());
  ASSERT_TRUE(app.eval("window.__p.focus(); return true;").has_value());
  Result<std::string> focused = focused_window_name();
  (void)testing::wait_until(
      [&] {
        if (!focused.has_value() || *focused == "Slides") return true;
        focused = focused_window_name();
        return !focused.has_value() || *focused == "Slides";
      },
      kPatience, "the presentation window to have the focus", std::chrono::milliseconds(50));
  ASSERT_TRUE(focused.has_value()) << focused.error();
  EXPECT_EQ(*focused, "Slides");
  // Navigating it elsewhere, or opening from it, does nothing.
  EXPECT_EQ(*app.eval("return window.__p.open('about:blank') === null;"), json(true));

  ASSERT_TRUE(app.eval("window.__p.close(); return true;").has_value());
  ASSERT_TRUE(wait_windows(app, kMainOnly).has_value());

  // Once it is gone it can be opened again, also from outside any user gesture (a timer past the
  // gesture's reach), with its scripts working as before.
  ASSERT_TRUE(app.eval("setTimeout(() => { window.__p = window.open('about:blank'); }, 1500); return true;").has_value());
  ASSERT_TRUE(wait_windows(app, kBoth).has_value());
  EXPECT_EQ(*app.eval("return window.__p.open('about:blank') === null;"), json(true));
  ASSERT_TRUE(app.eval("window.__p.close(); return true;").has_value());
  ASSERT_TRUE(wait_windows(app, kMainOnly).has_value());
}

TEST(GuiPresentation, ItsCommandsAreRefusedAndItsFetchGuarded) {
  auto test = start_with_presentation("presentation-refusals");
  ASSERT_TRUE(test.has_value()) << test.error();
  SelftestApp& app = *(*test)->app;

  // Everything is called from the popup's own realm (its bridge, its fetch).
  const auto settled = app.eval(R"JS(
    const p = window.__p;
    const settle = (promise) => promise.then((v) => ({ resolved: v }),
        (e) => ({ rejected: e !== null && typeof e === "object" && "message" in e ? e.message : String(e) }));
    const own = new URL("/selftest/index.html", location.href).href;
    return [
      typeof p.__ZARVI__,
      await settle(p.__ZARVI__.invoke("desktop_poll_events", {})),
      await settle(p.__ZARVI__.invoke("set_menu_data", { data: {} })),
      await settle(p.__ZARVI__.invoke("plugin:app|version", {})),
      await settle(p.fetch("IPC://localhost/x")),
      await settle(p.fetch(" \n ipc:x")),
      await settle(p.fetch(new p.Request("ipc://localhost/y"))),
      await settle(p.fetch(own).then((r) => r.status)),
      await settle(window.__ZARVI__.invoke("set_menu_data", { data: {} })),
    ];)JS");
  ASSERT_TRUE(settled.has_value()) << settled.error();
  EXPECT_EQ(*settled, json::parse(R"([
    "object",
    {"rejected": "Application commands belong to the main window"},
    {"rejected": "Application commands belong to the main window"},
    {"rejected": "Command plugin:app|version not allowed by ACL"},
    {"rejected": "Private controls use message IPC"},
    {"rejected": "Private controls use message IPC"},
    {"rejected": "Private controls use message IPC"},
    {"resolved": 200},
    {"resolved": null}
  ])"));
}

TEST(GuiPresentation, AMessageItsPagePostsIsNotTakenAsTheOpeners) {
  auto test = start_with_presentation("presentation-messages");
  ASSERT_TRUE(test.has_value()) << test.error();
  SelftestApp& app = *(*test)->app;

  // The popup's page shares the opener's message handler, and can take the token from its own
  // bridge; a message it posts to the handler still runs nothing in the main window's name.
  const auto posted = app.eval(R"JS(
    const p = window.__p;
    let token = null;
    const set = p.Headers.prototype.set;
    p.Headers.prototype.set = function (name, value) {
      if (name === "zarvi-ipc-token") token = value;
      return set.call(this, name, value);
    };
    const refused = await p.__ZARVI__.invoke("set_menu_data", { data: {} }).catch((e) => e);
    p.Headers.prototype.set = set;
    const reply = await p.webkit.messageHandlers.zarviIpc.postMessage(token + '\n"set_menu_data"\n\n{"data":{}}');
    return [typeof token, refused, reply];)JS");
  ASSERT_TRUE(posted.has_value()) << posted.error();
  EXPECT_EQ(*posted, json::parse(R"(["string", "Application commands belong to the main window", ">"])"));
}

TEST(GuiPresentation, GoesWithTheMainWindow) {
  auto test = start_with_presentation("presentation-dies");
  ASSERT_TRUE(test.has_value()) << test.error();
  SelftestApp& app = *(*test)->app;
  ASSERT_TRUE(app.request({{"op", "destroy"}, {"label", "main"}}).has_value());
  ASSERT_TRUE(wait_windows(app, {}).has_value());
}

}  // namespace
}  // namespace zarvi::e2e
