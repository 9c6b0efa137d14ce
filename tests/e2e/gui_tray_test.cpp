// The tray of the real `zarvi` under Xvfb with a session bus of the test's own: it registers with
// a StatusNotifierWatcher that we wrote against the freedesktop.org StatusNotifierItem document
// (tests/peers/), whose clicks on the exported menu turn an xclip-owned clipboard into page
// routes; "quit" ends the program with 0 and the window state saved. Without a usable indicator
// library the program says so and tries again at the next second launch.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "context/default_icon.h"
#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"
#include "e2e/png_pixels.h"
#include "support/scratch_folder.h"
#include "support/private_session_bus.h"
#include "support/wait_until.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Whether `png` (premultiplied ARGB, as cairo reads it) shows the straight RGBA pixels of `icon`.
::testing::AssertionResult same_pixels(const PngImage& png, const context::Icon& icon) {
  if (png.width != static_cast<int>(icon.width) || png.height != static_cast<int>(icon.height)) {
    return ::testing::AssertionFailure() << png.width << "x" << png.height << " pixels";
  }
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      const std::uint8_t* rgba = &icon.rgba[static_cast<std::size_t>(y * png.width + x) * 4];
      const std::uint32_t argb = png.at(x, y);
      const int alpha = rgba[3];
      const bool same = static_cast<int>(argb >> 24) == alpha &&
                        std::ranges::all_of(std::array{0, 1, 2}, [&](int c) {
                          const int expected = (rgba[c] * alpha + 127) / 255;
                          const int got = static_cast<int>((argb >> (16 - 8 * c)) & 0xff);
                          return std::abs(expected - got) <= 1;
                        });
      if (!same) return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

// The watcher peer, talking JSON lines.
class Watcher {
 public:
  static Result<Watcher> start(const std::string& bus_address) {
    testing::ChildSpec spec{.argv = {"/usr/bin/python3", ZARVI_TRAY_WATCHER},
                            .set_env = {{"DBUS_SESSION_BUS_ADDRESS", bus_address}},
                            .err = testing::Stdio::inherit()};
    Watcher watcher(ZARVI_TRY(testing::ChildProcess::spawn(spec)));
    ZARVI_TRY(watcher.wait("ready"));
    return watcher;
  }

  // The next record of `event`; an "error" record fails at once.
  Result<json> wait(std::string_view event) {
    for (;;) {
      const std::optional<std::string> line = process_.read_line(kPatience);
      if (!line) return fail("the watcher never reported " + std::string(event));
      json record = json::parse(*line, nullptr, false);
      if (record.is_discarded()) return fail("the watcher wrote " + *line);
      if (record["event"] == "error") return fail("the watcher: " + record["message"].get<std::string>());
      if (record["event"] == event) return record;
    }
  }

  Result<void> click(std::string_view label) {
    ZARVI_TRY(process_.write_line("click " + std::string(label)));
    ZARVI_TRY(wait("clicked"));
    return {};
  }

 private:
  explicit Watcher(testing::ChildProcess process) : process_(std::move(process)) {}
  testing::ChildProcess process_;
};

// Owns the CLIPBOARD selection with `text` until destroyed (xclip stays in the foreground).
Result<testing::ChildProcess> own_clipboard(const TestHome& home, std::string_view text) {
  testing::ChildProcess xclip = ZARVI_TRY(testing::ChildProcess::spawn(
      {.argv = {"xclip", "-quiet", "-selection", "clipboard", "-in"}, .set_env = home.environment()}));
  ZARVI_TRY(xclip.write(text));
  xclip.close_stdin();
  // Serving starts once xclip has read its input: a read back through the selection shows it.
  testing::ChildSpec read_back{.argv = {"xclip", "-selection", "clipboard", "-out"}, .set_env = home.environment()};
  const bool owned = testing::wait_until([&] {
    const Result<testing::Finished> read = testing::ChildProcess::run(read_back, std::chrono::seconds(10));
    return read && read->out == text;
  }, kPatience, "xclip to serve the clipboard", std::chrono::milliseconds(50));
  if (!owned) return fail("xclip never served the clipboard");
  return xclip;
}

TEST(GuiTray, RegistersAndItsClipboardItemsReachThePageThenQuitSavesTheWindowState) {
  TestHome home;
  auto bus = testing::PrivateSessionBus::start();
  ASSERT_TRUE(bus.has_value()) << bus.error();
  auto watcher = Watcher::start(bus->address());
  ASSERT_TRUE(watcher.has_value()) << watcher.error();

  auto zarvi = Zarvi::start(home, {}, "tray", {{"DBUS_SESSION_BUS_ADDRESS", bus->address()}});
  ASSERT_TRUE(zarvi.has_value()) << zarvi.error();
  ASSERT_TRUE((*zarvi)->wait_page("zarvi-page ready").has_value()) << (*zarvi)->stderr_text();

  const auto item = watcher->wait("registered");
  ASSERT_TRUE(item.has_value()) << item.error() << "\nstderr:\n" << (*zarvi)->stderr_text();
  EXPECT_EQ((*item)["id"], "zarvi-tray");
  EXPECT_EQ((*item)["title"], "Zarvi");
  EXPECT_EQ((*item)["status"], "Active");
  EXPECT_EQ((*item)["labels"].size(), 4u) << item->dump();
  for (const char* label : {"QR code from clipboard", "Colour Lab from clipboard", "Open Zarvi", "Quit"}) {
    EXPECT_TRUE((*item)["labels"].contains(label)) << label << " in " << item->dump();
  }

  // The icon is a PNG in the runtime folder that only this user may enter.
  const fs::path folder = (*item)["iconThemePath"].get<std::string>();
  EXPECT_EQ(folder, home.root() / "run" / "app.zarvi.Desktop");
  struct stat folder_stat {};
  ASSERT_EQ(::stat(folder.c_str(), &folder_stat), 0);
  EXPECT_EQ(folder_stat.st_mode & 07777, 0700u);
  const std::optional<PngImage> png = read_png(folder / ((*item)["iconName"].get<std::string>() + ".png"));
  ASSERT_TRUE(png.has_value());
  EXPECT_TRUE(same_pixels(*png, context::default_window_icon()));

  const struct {
    const char* label;
    std::string clipboard;
    std::string route;
  } clicks[] = {
      {"QR code from clipboard", "  two words \u00e9 \n", "#/tool/qr-code?url=two%20words%20%C3%A9"},
      {"Colour Lab from clipboard", " #1a2B3c ", "#/lab?c=%231a2B3c"},
      {"Colour Lab from clipboard", "#1a2B3", "#/lab"},
  };
  for (const auto& click : clicks) {
    auto owner = own_clipboard(home, click.clipboard);
    ASSERT_TRUE(owner.has_value()) << owner.error();
    ASSERT_TRUE(watcher->click(click.label).has_value());
    const auto events = (*zarvi)->wait_page("desktop-events");
    ASSERT_TRUE(events.has_value()) << events.error();
    EXPECT_EQ(*events, json::array({{{"kind", "navigate"}, {"value", click.route}}})) << click.label;
  }

  // The state file is written once the window has settled; quitting must write it again.
  const fs::path state_file = home.config_home() / "app.zarvi.Desktop" / ".window-state.json";
  ASSERT_TRUE(testing::wait_until([&] { return fs::exists(state_file); }, kPatience, "the window state file",
                                  std::chrono::milliseconds(50)));
  fs::remove(state_file);
  ASSERT_TRUE(watcher->click("Quit").has_value());
  EXPECT_EQ((*zarvi)->process().wait_exit(kPatience), 0) << (*zarvi)->stderr_text();
  const json saved = json::parse(testing::ScratchFolder::read(state_file), nullptr, false);
  ASSERT_FALSE(saved.is_discarded()) << testing::ScratchFolder::read(state_file);
  EXPECT_EQ(saved["main"]["width"], 1200) << saved.dump();
  EXPECT_EQ(saved["main"]["height"], 800) << saved.dump();
}

TEST(GuiTray, AnUnusableIndicatorLibraryIsReportedAndTriedAgainAtTheNextLaunch) {
  TestHome home;
  // A library of that name that lacks the indicator's functions, found first by the loader.
  constexpr std::string_view kLine = "[desktop] tray unavailable: the appindicator library could not be loaded\n";
  auto zarvi = Zarvi::start(home, {}, "tray-no-library", {{"LD_LIBRARY_PATH", ZARVI_NO_INDICATOR_DIR}});
  ASSERT_TRUE(zarvi.has_value()) << zarvi.error();
  ASSERT_TRUE((*zarvi)->wait_page("zarvi-page ready").has_value()) << (*zarvi)->stderr_text();
  EXPECT_TRUE(testing::wait_until([&] { return count_of((*zarvi)->stderr_text(), kLine) == 1; }, kPatience,
                                  "one indicator-library line on stderr", std::chrono::milliseconds(50)))
      << (*zarvi)->stderr_text();

  const auto second = run_to_end(home, {ZARVI_EXECUTABLE});
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, 0);
  EXPECT_TRUE(testing::wait_until([&] { return count_of((*zarvi)->stderr_text(), kLine) == 2; }, kPatience,
                                  "a second indicator-library line on stderr", std::chrono::milliseconds(50)))
      << (*zarvi)->stderr_text();
  EXPECT_EQ((*zarvi)->process().wait_exit(std::chrono::milliseconds(0)), std::nullopt) << "the program went on";
}

}  // namespace
}  // namespace zarvi::e2e
