// The application origin serves the stand-in web application from the embedded catalog.
#include <cstdlib>
#include <set>

#include "e2e/png_pixels.h"
#include "e2e/shell_e2e_test.h"

namespace zarvi::e2e {
namespace {

using nlohmann::json;

// The tests fetch from inside the main window, so each path goes the way a real page's request
// goes, and the answer is compared with what frontend_file gives for the catalog entry.
class PagesTest : public SharedAppTest {};

TEST_F(PagesTest, PathsAreAnsweredByTheCatalogWithTheirFallbacks) {
  struct Case {
    std::string path;
    std::string served_file;
    std::string type_prefix;
  };
  // The rows cover an exact entry, a path that needs .html added (/info/press), a folder with and
  // without its closing slash (/info/, /selftest), and a path that names nothing, which gets
  // index.html with status 200 and not a 404.
  const Case cases[] = {
      {"/", "index.html", "text/html"},
      {"/index.html", "index.html", "text/html"},
      {"/info/press", "info/press.html", "text/html"},
      {"/info/press.html", "info/press.html", "text/html"},
      {"/info/", "info/index.html", "text/html"},
      {"/selftest", "selftest/index.html", "text/html"},
      {"/selftest/", "selftest/index.html", "text/html"},
      {"/tools/qr-code/route/that/names/nothing", "index.html", "text/html"},
      {"/_app/main.js", "_app/main.js", "text/javascript"},
      {"/_app/app.css", "_app/app.css", "text/css"},
      {"/manifest.webmanifest", "manifest.webmanifest", "application/manifest+json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Dumping the path as JSON yields a quoted and escaped literal, which is also valid
    // JavaScript.
    const json page = eval("const r = await fetch(" + json(c.path).dump() +
                           ");\n"
                           "return {status: r.status, type: r.headers.get('content-type'), body: await r.text()};");
    EXPECT_EQ(page["status"], 200);
    // Only the start is compared, because a content type may go on with a charset parameter.
    EXPECT_TRUE(page["type"].get<std::string>().starts_with(c.type_prefix)) << page["type"];
    EXPECT_EQ(page["body"], frontend_file(c.served_file));
  }
}

TEST_F(PagesTest, BinaryEntriesArriveByteForByte) {
  const std::string png = frontend_file("icons/32x32.png");
  // An empty file would compare equal to an empty answer and prove nothing.
  ASSERT_FALSE(png.empty());
  // The bytes travel as an array of numbers, since decoding them as text would change bytes that
  // are not valid UTF-8.
  const json answer = eval(R"JS(
    const r = await fetch('/icons/32x32.png');
    return {type: r.headers.get('content-type'), bytes: Array.from(new Uint8Array(await r.arrayBuffer()))};
  )JS");
  EXPECT_EQ(answer["type"], "image/png");
  std::string received;
  // Each number becomes one char again: 137, the first byte of a PNG, turns into the byte 0x89.
  for (const json& byte : answer["bytes"]) received.push_back(static_cast<char>(byte.get<int>()));
  EXPECT_EQ(received, png);
}

// The screen and the snapshot go through different compositing paths: antialiased glyph edges
// may round one unit apart per channel, which is the same picture.
bool same_colour(std::uint32_t a, std::uint32_t b) {
  // Each of the four 8-bit channels is compared by itself. Channel values 0x80 and 0x82 still
  // count as the same, 0x80 and 0x83 do not.
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > 2) return false;
  }
  return true;
}

TEST_F(PagesTest, TheMainWindowShowsTheStandInApplication) {
  const json page = eval("return {href: location.href, title: document.title, origin: location.origin, "
                         "secure: window.isSecureContext};");
  EXPECT_EQ(page["href"], "zarvi-app://localhost/index.html");
  EXPECT_EQ(page["title"], "Zarvi");
  EXPECT_EQ(page["origin"], "zarvi-app://localhost");
  EXPECT_EQ(page["secure"], true);

  // What the screen shows where the window is equals what the webview drew.
  eval("await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return null;");
  const std::filesystem::path snapshot_file = artifacts_dir() / "snapshot-main-window.png";
  request({{"op", "snapshot"}, {"label", "main"}, {"path", snapshot_file.string()}});
  const std::filesystem::path screen_file = artifacts_dir() / "screen-main-window.png";
  const Result<void> taken = shared_display()->screenshot(screen_file);
  ASSERT_TRUE(taken.has_value()) << taken.error();
  const std::optional<PngImage> snapshot = read_png(snapshot_file);
  const std::optional<PngImage> screen = read_png(screen_file);
  // Both files must have been decoded before either optional is dereferenced below.
  ASSERT_TRUE(snapshot && screen);
  ASSERT_EQ(snapshot->width, 1200);
  ASSERT_EQ(snapshot->height, 800);
  int differing = 0;
  std::set<std::uint32_t> colours;
  // The grid has 22 rows (5 to 782) and 30 columns (5 to 1194), so 660 points. The same x and y
  // are used in both images, which holds only while the window's content starts at the top left
  // corner of the screen.
  for (int y = 5; y < 800; y += 37) {
    for (int x = 5; x < 1200; x += 41) {
      differing += same_colour(snapshot->at(x, y), screen->at(x, y)) ? 0 : 1;
      colours.insert(screen->at(x, y));
    }
  }
  EXPECT_EQ(differing, 0);
  // Two blank pictures would also agree at every point, so the grid must have met at least two
  // colours.
  EXPECT_GT(colours.size(), 1u) << "the page shows more than one colour";
  // The point (1250, 1000) lies right of and below the 1200x800 window, and (600, 400) is its
  // centre.
  EXPECT_NE(screen->at(1250, 1000), screen->at(600, 400)) << "outside the window is the bare screen";
}

}  // namespace
}  // namespace zarvi::e2e
