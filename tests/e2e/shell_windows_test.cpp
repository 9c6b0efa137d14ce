// Windows by label in creation order, their webview ids, their configuration, init scripts,
// snapshots, and the refusal of window.open.
#include "e2e/png_pixels.h"
#include "e2e/shell_e2e_test.h"

namespace zarvi::e2e {
namespace {

using nlohmann::json;

constexpr std::uint32_t kMarkerColour = 0xffff00aa;  // rgb(255, 0, 170), opaque: selftest/index.html

// The ARGB of one pixel of a PNG file, or 0 when it cannot be read.
std::uint32_t pixel_at(const std::filesystem::path& png, int x, int y, int* width = nullptr, int* height = nullptr) {
  const std::optional<PngImage> image = read_png(png);
  // The value 0 is fully transparent and never equals the opaque marker, so an unreadable file
  // fails a check for the marker. Width and height then keep the values the caller gave them.
  if (!image) return 0;
  if (width != nullptr) *width = image->width;
  if (height != nullptr) *height = image->height;
  return image->at(x, y);
}

// The program outlives each test, so a test destroys the windows it opened; others expect to find
// main alone.
class WindowsTest : public SharedAppTest {
 protected:
  // Opens the window and returns the program's answer to that request, webview id included, once
  // the page has loaded. The configuration must contain a label, since the wait goes by it. A
  // failed load is recorded as a failure, but the answer is still returned.
  json open_window(const json& window) {
    const json opened = request({{"op", "open"}, {"window", window}});
    const Result<json> loaded = app_->wait_loaded(window["label"].get<std::string>());
    if (!loaded) ADD_FAILURE() << loaded.error();
    return opened;
  }

  // If the request fails, the fixture returns null, which iterates as nothing, so the list is
  // empty.
  std::vector<std::string> labels() {
    std::vector<std::string> all;
    for (const json& w : request({{"op", "windows"}})) all.push_back(w["label"]);
    return all;
  }

  void destroy(std::string_view label) { request({{"op", "destroy"}, {"label", label}}); }
};

TEST_F(WindowsTest, WindowsAreKeptByLabelInCreationOrderWithIdsNeverReused) {
  EXPECT_EQ(labels(), std::vector<std::string>{"main"});
  const json first = open_window({{"label", "second"}, {"url", "selftest/index.html"}});
  open_window({{"label", "third"}, {"url", "selftest/index.html"}});
  EXPECT_EQ(labels(), (std::vector<std::string>{"main", "second", "third"}));

  // The request goes to the program directly, because the fixture's own helper would record the
  // expected refusal as a test failure.
  const Result<json> duplicate = app_->request({{"op", "open"}, {"window", {{"label", "second"}}}});
  ASSERT_FALSE(duplicate.has_value());
  EXPECT_EQ(duplicate.error(), "a window labelled `second` already exists");

  // The caller of a command is the window it came from, with that window's webview id.
  const json caller = eval("return (await window.__ZARVI__.invoke('selftest_echo')).caller;", "second");
  EXPECT_EQ(caller["window"], "second");
  // The id echoed to the page must be the one given in the answer to the open request.
  EXPECT_EQ(caller["webviewId"], first["webviewId"]);

  destroy("second");
  EXPECT_EQ(labels(), (std::vector<std::string>{"main", "third"}));
  const Result<json> gone = app_->request({{"op", "describe"}, {"label", "second"}});
  EXPECT_FALSE(gone.has_value());

  const json again = open_window({{"label", "second"}, {"url", "selftest/index.html"}});
  // The label may be used again but the id may not: the new window's id must be greater than that
  // of the destroyed one, so an old id cannot come to mean the new window.
  EXPECT_GT(again["webviewId"].get<std::uint64_t>(), first["webviewId"].get<std::uint64_t>());
  // A reopened label goes to the end of the list and does not get its former place back.
  EXPECT_EQ(labels(), (std::vector<std::string>{"main", "third", "second"}));
  destroy("second");
  destroy("third");
}

TEST_F(WindowsTest, TheConfigurationShapesTheWindow) {
  // The minimum size is smaller than the requested one and so does not alter it. The init script
  // adds to a count and does not just set a flag, which makes a second run visible as 2.
  open_window({{"label", "shaped"},
               {"url", "selftest/index.html#/tool/qr-code?x=1"},
               {"title", "Shaped"},
               {"width", 640},
               {"height", 480},
               {"minWidth", 320},
               {"minHeight", 240},
               {"x", 30},
               {"y", 40},
               {"initScripts", {"window.__initRuns = (window.__initRuns || 0) + 1;"}}});
  const json described = request({{"op", "describe"}, {"label", "shaped"}});
  EXPECT_EQ(described["title"], "Shaped");
  EXPECT_EQ(described["visible"], true);
  EXPECT_EQ(described["x"], 30);
  EXPECT_EQ(described["y"], 40);
  // The relative address is resolved against the application origin, and the fragment with its own
  // question mark is kept whole.
  EXPECT_EQ(described["url"], "zarvi-app://localhost/selftest/index.html#/tool/qr-code?x=1");

  // The frame comes from the same origin, so its variables can be read directly. JSON has no
  // undefined, so a missing count in the frame is handed over as null.
  const json page = eval(R"JS(
    const frame = document.createElement('iframe');
    frame.src = '/selftest/frame.html';
    const loaded = new Promise(resolve => frame.onload = resolve);
    document.body.appendChild(frame);
    await loaded;
    const inFrame = frame.contentWindow.__initRuns;
    frame.remove();
    return {width: innerWidth, height: innerHeight, hash: location.hash, initRuns: window.__initRuns,
            initRunsInFrame: inFrame === undefined ? null : inFrame};
  )JS", "shaped");
  // The configured size is that of the page's area, as innerWidth and innerHeight report it.
  EXPECT_EQ(page["width"], 640);
  EXPECT_EQ(page["height"], 480);
  EXPECT_EQ(page["hash"], "#/tool/qr-code?x=1");
  EXPECT_EQ(page["initRuns"], 1);
  // Null means that the init script ran in the top page only and not in the frame.
  EXPECT_EQ(page["initRunsInFrame"], nullptr);

  request({{"op", "retitle"}, {"label", "shaped"}, {"title", "Renamed"}});
  EXPECT_EQ(request({{"op", "describe"}, {"label", "shaped"}})["title"], "Renamed");
  destroy("shaped");
}

TEST_F(WindowsTest, SnapshotsAndTheScreenShowThePage) {
  open_window({{"label", "shown"}, {"url", "selftest/index.html"}, {"width", 500}, {"height", 300},
               {"x", 100}, {"y", 120}});
  // Wait until a frame with the page has been drawn.
  eval("await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return null;", "shown");

  const std::filesystem::path snapshot = artifacts_dir() / "snapshot-selftest.png";
  const json taken = request({{"op", "snapshot"}, {"label", "shown"}, {"path", snapshot.string()}});
  EXPECT_GT(taken["bytes"].get<int>(), 0);
  int width = 0;
  int height = 0;
  // Reads the pixel and, through the two pointers, the size of the image, which is checked next.
  EXPECT_EQ(pixel_at(snapshot, 100, 80, &width, &height), kMarkerColour);
  EXPECT_EQ(width, 500);
  EXPECT_EQ(height, 300);
  // A point near the lower right corner must differ, so a picture filled with the marker colour
  // would not pass.
  EXPECT_NE(pixel_at(snapshot, 400, 250), kMarkerColour);

  const std::filesystem::path screen = artifacts_dir() / "screen-selftest-window.png";
  const Result<void> shot = shared_display()->screenshot(screen);
  ASSERT_TRUE(shot.has_value()) << shot.error();
  // The window stands at (100, 120), so the page's pixel (100, 80) is at (200, 200) on the screen.
  EXPECT_EQ(pixel_at(screen, 100 + 100, 120 + 80), kMarkerColour);
  destroy("shown");
}

TEST_F(WindowsTest, OffScreenWindowsRunTheirPageAndTakeSnapshots) {
  open_window({{"label", "job"}, {"url", "selftest/index.html"}, {"offscreen", true}, {"focus", false},
               {"width", 400}, {"height", 300}});
  // Animation frames may stop for pages that are not shown. Three of them in a row, followed by a
  // timer, show that this page keeps running off screen; if they stopped, the promise would not
  // resolve.
  const json page = eval(R"JS(
    const frames = await new Promise(resolve => {
      let n = 0;
      const tick = () => (++n === 3 ? resolve(n) : requestAnimationFrame(tick));
      requestAnimationFrame(tick);
    });
    await new Promise(resolve => setTimeout(resolve, 0));
    return {frames, width: innerWidth, height: innerHeight};
  )JS", "job");
  EXPECT_EQ(page["frames"], 3);
  EXPECT_EQ(page["width"], 400);
  EXPECT_EQ(page["height"], 300);

  const std::filesystem::path snapshot = artifacts_dir() / "snapshot-offscreen.png";
  request({{"op", "snapshot"}, {"label", "job"}, {"path", snapshot.string()}});
  EXPECT_EQ(pixel_at(snapshot, 50, 50), kMarkerColour);
  destroy("job");
}

TEST_F(WindowsTest, WindowOpenIsRefused) {
  // Window objects cannot be handed over as JSON, so each result is reduced to whether it is null.
  // The three addresses cover a blank page, one of the application's own and a foreign one.
  const json opened = eval(R"JS(
    return [window.open('about:blank'), window.open('/selftest/'), window.open('https://example.com/')]
        .map(w => w === null);
  )JS");
  EXPECT_EQ(opened, json::parse("[true, true, true]"));
  // A refused call must not leave a window behind in the list either.
  EXPECT_EQ(labels(), std::vector<std::string>{"main"});
}

TEST_F(WindowsTest, AnAnswerAfterItsWindowIsGoneGoesNowhere) {
  open_window({{"label", "brief"}, {"url", "selftest/index.html"}});
  // The call is not awaited: its answer is held back, and the script has to return while it is
  // pending.
  eval("window.__ZARVI__.invoke('selftest_hold'); return null;", "brief");
  // The command must have begun to hold its answer before the window goes, or there would be
  // nothing to release.
  ASSERT_TRUE(app_->wait_event("held").has_value());
  destroy("brief");
  // One answer was still held after its window had gone, and releasing it must do no harm.
  EXPECT_EQ(request({{"op", "release"}}), 1);
  // A plain evaluation in the main window shows that the program still runs.
  EXPECT_EQ(eval("return 6 * 7;"), 42);
}

}  // namespace
}  // namespace zarvi::e2e
