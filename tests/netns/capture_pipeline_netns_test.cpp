// The capture pipeline against real Chromium, in a namespace that has only loopback: PNG stretches
// checked pixel by pixel on a page of coloured bands, the user style, crops, the scale, one-page
// PDFs read back with pdfinfo, the choice of browser (a held window, a dead one, a profile that
// another browser holds) and, after every capture, that no browser process is left.
#include <sys/prctl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "capture/capture_browser.h"
#include "capture/capture_geometry.h"
#include "capture/capture_pipeline.h"
#include "capture/capture_profile.h"
#include "capture/devtools/browser.h"
#include "e2e/harness/xvfb_server.h"
#include "e2e/png_pixels.h"
#include "platform/net/tcp_listener.h"
#include "support/child_process.h"
#include "support/page_server.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace zarvi::capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Five bands of 1000 CSS pixels, each with a black strip 200 pixels wide at its left edge.
constexpr std::uint32_t kBandColours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff};
// Must equal the 1000px height written in bands_page, as kStripWidth must equal its 200px. Five
// bands make a page 5000 pixels tall, the page_height the tests below expect.
constexpr double kBandHeight = 1000;
constexpr double kStripWidth = 200;
constexpr std::uint32_t kBlack = 0x000000;

std::string bands_page() {
  std::string html =
      "<!doctype html><html><head><style>html,body{margin:0;padding:0}"
      "div{height:1000px;display:flex}i{display:block;width:200px;background:#000}</style></head><body>";
  for (const std::uint32_t colour : kBandColours) {
    // Six digits and the closing zero take seven bytes, so a 24-bit colour fits. The %06x keeps
    // leading zeros: 0x0000ff must become 0000ff, since a shorter string would be a different CSS
    // colour or none.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06x", colour);
    html += "<div style='background:#" + std::string(hex) + "'><i></i></div>";
  }
  return html + "</body></html>";
}

// Green in a browser with a window, red in a headless one.
constexpr const char* kWindowedPage =
    "<!doctype html><html><body style='margin:0;height:100%'><script>"
    "document.body.style.background = navigator.userAgent.includes('Headless') ? '#ff0000' : '#00ff00';"
    "</script></body></html>";
// Written without alpha, to be compared with what rgb() returns.
constexpr std::uint32_t kRed = 0xff0000;
constexpr std::uint32_t kGreen = 0x00ff00;

// Children stops at processes whose parent is this one; Descendants follows the tree down to any
// depth.
enum class Depth { Children, Descendants };

// What this process started and is still running (a subreaper keeps every descendant ours).
std::vector<pid_t> live_descendants(Depth depth = Depth::Descendants) {
  // The whole table is read before the search, because /proc need not list a parent before its
  // child.
  std::vector<std::pair<pid_t, pid_t>> parents;  // pid, parent
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process may end between the listing and this read; its stat can then no longer be read and
    // it is left out.
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": the command may hold blanks and parentheses.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    const pid_t pid = std::stoi(name);
    // A zombie has already ended and waits only for its parent to collect it, so it does not count
    // as running.
    if (state != 'Z') parents.emplace_back(pid, parent);
  }
  const pid_t self = ::getpid();
  // This process seeds the search so that its children match in the first pass. Entries are only
  // appended, so it is still at the front when it is erased below.
  std::vector<pid_t> found{self};
  // Passes repeat until one adds nothing. If pid 30 (child of 20) is listed before 20 (our child),
  // the first pass finds 20, the second 30, and the third ends the search. For Children one pass
  // is enough, so grew stays false.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      const bool wanted = depth == Depth::Children ? parent == self
                                                   : std::find(found.begin(), found.end(), parent) != found.end();
      // The second test also makes the loop end: without it a pid found earlier would be added
      // again in each pass.
      if (wanted && std::find(found.begin(), found.end(), pid) == found.end()) {
        found.push_back(pid);
        grew = depth == Depth::Descendants;
      }
    }
  }
  found.erase(found.begin());
  return found;
}

// Fixture for captures run inside the test process. The page server serves the whole suite, while
// the scratch folder, profile path and session are new for each test, so a window or sign-in
// marker from one test cannot reach the next.
class CapturePipeline : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Orphaned browser helpers come to us, so none can slip out of sight.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The page heights are chosen around the limits the tests probe: 30000 is above the 19200 at
    // which a PDF page is cut, and 100 is below the 600 pixel viewport.
    server_ = new testing::PageServer({{"/bands", {.body = bands_page()}},
                                       {"/tall", {.body = "<!doctype html><body style='margin:0;height:30000px'>"}},
                                       {"/short", {.body = "<!doctype html><body style='margin:0;height:100px'>"}},
                                       {"/windowed", {.body = kWindowedPage}}});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Taken before the test body, so that processes already running are not blamed on the test.
  // Whatever a body starts itself must have ended by the time TearDown compares.
  void SetUp() override { before_ = live_descendants(); }

  // Every capture ends its browser: what runs afterwards is what ran before.
  void TearDown() override { EXPECT_EQ(live_descendants(), before_); }

  // Scale, crop, range and style are left unset here; tests fill them in on the returned spec. The
  // pages are static, so no extra wait is asked for.
  static CaptureSpec spec_of(const std::string& path, std::uint32_t width = 800, std::uint32_t height = 600) {
    return CaptureSpec{.url = server_->url(path), .width = width, .height = height, .wait_ms = 0};
  }

  // Both wrappers hand over the fixture's own session and profile, so a test chooses the browser
  // by filling session_ or by writing the sign-in marker under profile_ before it calls them.
  Result<CaptureImage> capture_png(const CaptureSpec& spec) { return capture_png_blocking(session_refs(), profile_, spec); }
  Result<CapturePdf> capture_pdf(const CaptureSpec& spec) { return capture_pdf_blocking(session_refs(), profile_, spec); }

  // The refs lead to the slot and flag of session_ itself, so what a capture changes there can be
  // read from session_ afterwards, as the test of the held window does.
  SessionRefs session_refs() { return SessionRefs{.slot = session_.slot, .signed_in = session_.signed_in_this_run}; }

  static inline testing::PageServer* server_ = nullptr;
  testing::ScratchFolder folder_{"capture-pipeline"};
  // Must stay below folder_: members are initialised in the order of declaration, and this one
  // reads folder_.path().
  fs::path profile_ = folder_.path() / "capture-profile";
  CaptureSession session_;
  std::vector<pid_t> before_;
};

e2e::PngImage decode(const CaptureImage& image) {
  const auto bytes = base::base64_decode(image.data);
  EXPECT_TRUE(bytes.has_value());
  const auto png = e2e::read_png_data(*bytes);
  EXPECT_TRUE(png.has_value()) << "not a PNG";
  return png.value_or(e2e::PngImage{});
}

// Drops the alpha byte that PngImage pixels carry: 0xffff0000 becomes 0xff0000, the form of the
// colour constants here.
std::uint32_t rgb(std::uint32_t argb) { return argb & 0xffffff; }

// The colour the bands page has at a point given in CSS pixels.
std::uint32_t band_colour_at(double x, double y) {
  if (x < kStripWidth) return kBlack;
  // The division is cut to a whole index: y = 2500 gives 2, the blue band. y must lie from 0 up to
  // but not including 5000, or the index leaves the array.
  return kBandColours[static_cast<int>(y / kBandHeight)];
}

// True within 4 CSS pixels of a colour change, where scaling or rounding may blend or shift
// colours. y = 2998 lies 998 into its band and is left out, y = 1004 is checked; x = 197 is left
// out too. The page's top and bottom edges count as band edges.
bool near_band_edge(double x, double y) {
  const double within = std::fmod(y, kBandHeight);
  return within < 4 || within > kBandHeight - 4 || std::abs(x - kStripWidth) < 4;
}

// The expected stretch is computed by the pipeline's own geometry functions; the pixels are then
// compared with the known layout of the page, so a screenshot taken at another place than reported
// fails.
TEST_F(CapturePipeline, ScreenshotsShowTheChosenStretchOfThePage) {
  struct Case {
    const char* name;
    // The table uses both forms: 0.5 and 0.25 are fractions, 2500 is a position in CSS pixels.
    std::optional<double> scroll_depth;
    std::optional<double> range_to;
    std::optional<double> dpr;
    std::optional<CropSpec> crop;
  };
  const Case cases[] = {
      {"half way down", 0.5, {}, {}, {}},
      {"the whole page", 0, 1, {}, {}},
      {"pixels, at scale 2", 2500, {}, 2, {}},
      {"cropped", 0.25, {}, {}, CropSpec{.top = 0.1, .right = 0.25, .bottom = 0.1, .left = 0.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureSpec spec = spec_of("/bands");
    spec.scroll_depth = c.scroll_depth;
    spec.range_to = c.range_to;
    spec.dpr = c.dpr;
    spec.crop = c.crop;
    const Result<CaptureImage> image = capture_png(spec);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->page_width, 800);
    EXPECT_EQ(image->page_height, 5000);

    // The measured viewport is what one uncropped frame holds; the stretch follows from it.
    const CropFractions crop = crop_fractions(spec);
    // Undoes the vertical crop: with 0.1 cut at the top and at the bottom, a frame_height of 480
    // gives 480 / 0.8 = 600. Rounding removes the floating-point remainder.
    const double viewport = std::round(image->frame_height / (1 - crop.top - crop.bottom));
    const ScreenshotGeometry expected = screenshot_geometry(spec, PageMetrics{.pw = 800, .ph = 5000, .vh = viewport});
    EXPECT_EQ(image->scroll_y, expected.clip.y);
    EXPECT_EQ(image->width, round_to_u32(expected.clip.width));
    EXPECT_EQ(image->height, round_to_u32(expected.clip.height));

    const double scale = capture_scale(spec);
    const e2e::PngImage png = decode(*image);
    // The image reports CSS pixels while the PNG holds device pixels: a width of 800 at scale 2
    // means 1600 columns.
    ASSERT_EQ(png.width, static_cast<int>(std::lround(image->width * scale)));
    ASSERT_EQ(png.height, static_cast<int>(std::lround(image->height * scale)));
    int checked = 0;
    // Samples a grid instead of every pixel; the + 1 keeps the step above zero for tiny images. An
    // 800 x 600 PNG gets steps of 17 and 73, so 36 rows of 11 points before those near an edge are
    // left out.
    for (int py = 2; py < png.height; py += png.height / 37 + 1) {
      for (int px = 2; px < png.width; px += png.width / 11 + 1) {
        // PNG positions are counted from the corner of the clip and in device pixels, so they are
        // divided by the scale and moved by the clip's origin to reach page coordinates.
        const double x = expected.clip.x + px / scale;
        const double y = image->scroll_y + py / scale;
        if (near_band_edge(x, y)) continue;
        ASSERT_EQ(rgb(png.at(px, py)), band_colour_at(x, y)) << "at " << px << "," << py;
        ++checked;
      }
    }
    // Guards against a pass in which nearly all points were skipped and nothing was compared.
    EXPECT_GT(checked, 100);
  }
}

TEST_F(CapturePipeline, TheUserStyleIsAddedAfterTheLoad) {
  CaptureSpec spec = spec_of("/bands");
  spec.css = "  div:first-child { background: #ff00ff !important }\n";
  const Result<CaptureImage> image = capture_png(spec);
  ASSERT_TRUE(image.has_value()) << image.error();
  // This point lies in the first band, right of the black strip. Without the user style it would
  // be red.
  EXPECT_EQ(rgb(decode(*image).at(400, 10)), 0xff00ffu);

  // Quotes, backslashes, line breaks and a closing style tag arrive as the style's own text.
  spec.css = "/* \"quoted\" \\ back\nslash </style><b>not markup</b> */";
  // Launched directly, because the check needs the live document and not a picture. The browser is
  // a local of the test body, so it ends before TearDown counts processes.
  Result<CaptureBrowser> launched = capture_launch_headless(spec, 600, std::nullopt);
  ASSERT_TRUE(launched.has_value()) << launched.error();
  const auto text = launched->tab.evaluate("document.head.lastElementChild.getAttribute('data-zarvi-userstyle') + '|' + "
                                           "document.head.lastElementChild.textContent + '|' + "
                                           "document.querySelectorAll('b').length",
                                           devtools::AwaitPromise::No);
  ASSERT_TRUE(text.has_value()) << text.error();
  // The leading bar shows that the attribute is there and empty, as a missing one would read
  // "null". The closing 0 shows that the style tag inside the text did not end the element and let
  // the b tag become markup.
  EXPECT_EQ((*text)["value"], "|" + *spec.css + "|0");
}

TEST_F(CapturePipeline, CapturesAreTheSizeAskedFor) {
  struct Case {
    std::uint32_t width;
    std::optional<std::uint32_t> height;
    std::uint32_t effective_height;
  };
  // The narrow one is below the smallest window a headless browser keeps (500).
  for (const Case& c : {Case{800, 600u, 600}, Case{1000, std::nullopt, 562}, Case{400, 1000u, 1000}}) {
    for (const double dpr : {1.0, 2.0}) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.effective_height) + " at " + std::to_string(dpr));
      CaptureSpec spec = spec_of("/bands", c.width);
      spec.height = c.height;
      spec.dpr = dpr;
      const Result<CaptureImage> image = capture_png(spec);
      ASSERT_TRUE(image.has_value()) << image.error();
      EXPECT_EQ(image->width, c.width);
      EXPECT_EQ(image->height, c.effective_height);
      EXPECT_EQ(image->frame_height, c.effective_height);
      // The page must be laid out at the width asked for: a layout at the smallest window width
      // would report 500 for the case of 400.
      EXPECT_EQ(image->page_width, c.width);
      const e2e::PngImage png = decode(*image);
      EXPECT_EQ(png.width, static_cast<int>(c.width * dpr));
      EXPECT_EQ(png.height, static_cast<int>(c.effective_height * dpr));
    }
  }
}

// The value pdfinfo prints for `key` ("Pages", "Page size").
std::string pdfinfo_value(const std::string& info, const std::string& key) {
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);) {
    // The colon is part of the match, so a key that is merely the beginning of a longer one does
    // not match.
    if (!line.starts_with(key + ":")) continue;
    const std::size_t value = line.find_first_not_of(' ', key.size() + 1);
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  // A missing key gives an empty string, which fails the callers' comparisons, and they print the
  // full pdfinfo output.
  return {};
}

std::string pdfinfo(const std::string& pdf_base64, const fs::path& file) {
  const auto bytes = base::base64_decode(pdf_base64);
  EXPECT_TRUE(bytes.has_value());
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before pdfinfo opens it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  auto finished = testing::ChildProcess::run({.argv = {"pdfinfo", file.string()}}, 30s);
  EXPECT_TRUE(finished.has_value()) << finished.error();
  EXPECT_EQ(finished->exit_code, 0) << finished->err;
  return finished->out;
}

TEST_F(CapturePipeline, PdfsAreOnePageAsTallAsThePageUpToTheCeiling) {
  struct Case {
    const char* path;
    double page_height;
    const char* page_size;  // in points: 72 per inch, 96 CSS pixels per inch
  };
  // One CSS pixel is 0.75 points: 800 gives 600 and 5000 gives 3750. The 30000 pixel page is cut
  // to 19200, which is 14400 points.
  for (const Case& c : {Case{"/bands", 5000, "600 x 3750 pts"}, Case{"/tall", 19200, "600 x 14400 pts"}}) {
    SCOPED_TRACE(c.path);
    const Result<CapturePdf> pdf = capture_pdf(spec_of(c.path));
    ASSERT_TRUE(pdf.has_value()) << pdf.error();
    EXPECT_EQ(pdf->page_width, 800);
    EXPECT_EQ(pdf->page_height, c.page_height);
    const std::string info = pdfinfo(pdf->data, folder_.path() / "page.pdf");
    EXPECT_EQ(pdfinfo_value(info, "Pages"), "1") << info;
    EXPECT_EQ(pdfinfo_value(info, "Page size"), c.page_size) << info;
  }
}

TEST_F(CapturePipeline, APageShorterThanTheViewportPrintsAsTallAsTheViewport) {
  const Result<CapturePdf> pdf = capture_pdf(spec_of("/short", 800, 600));
  ASSERT_TRUE(pdf.has_value()) << pdf.error();
  // The page is 100 pixels tall, but the viewport of 600 decides, and 600 x 0.75 gives the 450
  // points below.
  EXPECT_EQ(pdf->page_height, 600);
  const std::string info = pdfinfo(pdf->data, folder_.path() / "short.pdf");
  EXPECT_EQ(pdfinfo_value(info, "Page size"), "600 x 450 pts") << info;
}

TEST_F(CapturePipeline, CapturesTheBrowserCannotRenderAreRefusedAtOnce) {
  struct Case {
    const char* name;
    std::uint32_t width;
    std::optional<std::uint32_t> height;
    std::optional<double> dpr;
    bool pdf;
    std::string message;
  };
  // One side over 16384 is enough: 9000 x 2 = 18000 is refused although 1280 x 2 = 2560 would fit.
  // For a PDF the viewport is what counts, since the test above prints a page 19200 tall.
  const Case cases[] = {
      {"a PNG 100,000 wide", 100000, {}, {}, false,
       "capture: 100000 x 56250 CSS px at scale 1 is larger than the browser can render (16384 device px)"},
      {"a PDF 100,000 wide", 100000, {}, {}, true,
       "capture: 100000 x 56250 CSS px at scale 1 is larger than the browser can render (16384 device px)"},
      {"a PNG too tall at its scale", 1280, 9000u, 2.0, false,
       "capture: 1280 x 9000 CSS px at scale 2 is larger than the browser can render (16384 device px)"},
      {"a PDF with a viewport too tall", 800, 20000u, {}, true,
       "capture: 800 x 20000 CSS px at scale 1 is larger than the browser can render (16384 device px)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureSpec spec = spec_of("/bands", c.width);
    spec.height = c.height;
    spec.dpr = c.dpr;
    const std::vector<pid_t> running = live_descendants(Depth::Children);
    // Stays empty if the capture succeeds, so an unexpected success fails the comparison with the
    // message.
    std::optional<std::string> error;
    if (c.pdf) {
      if (Result<CapturePdf> pdf = capture_pdf(spec); !pdf) error = pdf.error();
    } else {
      if (Result<CaptureImage> image = capture_png(spec); !image) error = image.error();
    }
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(live_descendants(Depth::Children), running);  // no browser was started
  }
}

TEST_F(CapturePipeline, AWidthOfZeroCapturesOnePixelWide) {
  // Without a height the frame is one pixel tall as well.
  CaptureSpec spec = spec_of("/bands", 0);
  // spec_of fills in 600 by default, so the height has to be taken out again.
  spec.height.reset();
  const Result<CaptureImage> pixel = capture_png(spec);
  ASSERT_TRUE(pixel.has_value()) << pixel.error();
  EXPECT_EQ(pixel->width, 1u);
  EXPECT_EQ(pixel->height, 1u);
  EXPECT_EQ(rgb(decode(*pixel).at(0, 0)), kBlack);

  spec.height = 600;
  const Result<CaptureImage> image = capture_png(spec);
  ASSERT_TRUE(image.has_value()) << image.error();
  EXPECT_EQ(image->width, 1u);
  EXPECT_EQ(image->height, 600u);
  const e2e::PngImage png = decode(*image);
  EXPECT_EQ(png.width, 1);
  EXPECT_EQ(png.height, 600);
  EXPECT_EQ(rgb(png.at(0, 10)), kBlack);  // the strip at the page's left edge

  // Printed on the scale of the page (dpr plays no part in a PDF), however large the scale asked for.
  spec.dpr = 40;
  // As a PNG this spec would be too large, since 600 x 40 = 24000 device pixels is over the limit
  // of 16384.
  const Result<CapturePdf> pdf = capture_pdf(spec);
  ASSERT_TRUE(pdf.has_value()) << pdf.error();
  EXPECT_EQ(pdf->page_height, 5000);
}

TEST_F(CapturePipeline, FailuresAreAnsweredInTheirOwnWords) {
  std::uint16_t closed_port = 0;
  {
    // Port 0 lets the system pick a free port. The listener closes at the end of this block, so
    // nothing answers there and the browser is refused the connection.
    auto listener = platform::net::TcpListener::bind(platform::net::ListenOn::Loopback, 0);
    ASSERT_TRUE(listener.has_value()) << listener.error();
    closed_port = listener->port();
  }
  struct Case {
    std::string url;
    std::string message;
  };
  // The first three are turned down for the address itself: the scheme must be in lower case with
  // nothing before it, and file is not accepted. The last gets as far as the browser, whose
  // network error is passed on.
  const Case cases[] = {
      {"HTTP://127.0.0.1/", "Only http(s) URLs can be captured."},
      {" http://127.0.0.1/", "Only http(s) URLs can be captured."},
      {"file:///etc/hostname", "Only http(s) URLs can be captured."},
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/", "navigate: net::ERR_CONNECTION_REFUSED"},
  };
  for (const Case& c : cases) {
    CaptureSpec spec = spec_of("/");
    spec.url = c.url;
    const Result<CaptureImage> image = capture_png(spec);
    ASSERT_FALSE(image.has_value()) << c.url;
    EXPECT_EQ(image.error(), c.message);
    const Result<CapturePdf> pdf = capture_pdf(spec);
    ASSERT_FALSE(pdf.has_value()) << c.url;
    EXPECT_EQ(pdf.error(), c.message);
  }
}

// The browser profile folders that captures made under `temp`.
std::vector<fs::path> browser_profiles(const fs::path& temp) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(temp)) {
    if (entry.path().filename().string().starts_with("zarvi-browser-")) found.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes the result comparable with an expected list.
  std::sort(found.begin(), found.end());
  return found;
}

// TMPDIR names `folder` while it lives.
class TemporaryFolderSetting {
 public:
  explicit TemporaryFolderSetting(const fs::path& folder) {
    // Copied before setenv runs, because the pointer from getenv may not outlive a change of the
    // variable. old_ stays empty when TMPDIR was unset, so the destructor can tell that from an
    // empty value.
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolderSetting() {
    if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> old_;
};

// Three captures share one temporary folder: one is killed, one is still running, and one in this
// process must remove the folder of the first while sparing that of the second.
TEST_F(CapturePipeline, TheProfileOfAKilledCaptureGoesWithTheNextCapture) {
  testing::ScratchFolder temp("capture-temp");
  // A capture in a process of its own that waits long after the load; its profile folder once its
  // browser has the profile open.
  auto start_capture = [&](testing::ChildProcess& child) -> fs::path {
    const std::vector<fs::path> earlier = browser_profiles(temp.path());
    fs::path made;
    const bool running = testing::wait_until(
        [&] {
          // The lock is tested with is_symlink because Chromium's SingletonLock points to a host
          // name and process id, not to a file; a check that follows the link would find nothing.
          for (const fs::path& folder : browser_profiles(temp.path())) {
            if (std::find(earlier.begin(), earlier.end(), folder) == earlier.end() &&
                fs::is_symlink(folder / "SingletonLock")) {
              made = folder;
            }
          }
          // Also stops when the child has exited, so a capture that fails early is reported at
          // once and not after 30 seconds.
          return !made.empty() || child.wait_exit(0ms).has_value();
        },
        30s, "a browser of the capture with its profile open");
    EXPECT_TRUE(running && !made.empty()) << "no browser of the capture came up";
    return made;
  };
  // TMPDIR is set for the child alone; this process keeps its own value until the setting further
  // down.
  const testing::ChildSpec child_spec{
      .argv = {ZARVI_CAPTURE_CHILD, server_->url("/bands"), "50000", profile_.string()},
      .set_env = {{"TMPDIR", temp.path().string()}},
      .out = testing::Stdio::null(),
  };

  auto killed = testing::ChildProcess::spawn(child_spec);
  ASSERT_TRUE(killed.has_value()) << killed.error();
  const fs::path abandoned = start_capture(*killed);
  ASSERT_FALSE(abandoned.empty());
  // SIGKILL cannot be caught, so the capture gets no chance to remove its profile folder.
  killed->send_signal(SIGKILL);
  ASSERT_TRUE(killed->wait_exit(10s).has_value());
  // Its browser ends once the pipe to the killed capture closes; the folder stays.
  ASSERT_TRUE(testing::wait_until([&] { return live_descendants() == before_; }, 10s, "the browsers to end"));
  ASSERT_TRUE(fs::is_directory(abandoned));

  // Has to keep running through the next capture, so that its profile is in use while the
  // abandoned one is cleared away.
  auto live = testing::ChildProcess::spawn(child_spec);
  ASSERT_TRUE(live.has_value()) << live.error();
  const fs::path in_use = start_capture(*live);
  ASSERT_FALSE(in_use.empty());

  {
    const TemporaryFolderSetting setting(temp.path());
    const Result<CaptureImage> image = capture_png(spec_of("/bands"));
    EXPECT_TRUE(image.has_value()) << image.error();
  }
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::is_symlink(in_use / "SingletonLock"));
  EXPECT_EQ(browser_profiles(temp.path()), std::vector<fs::path>{in_use});  // and our own has gone

  live->terminate();
  // The wait is needed before TearDown, which compares once and would still see a browser that is
  // shutting down.
  EXPECT_TRUE(testing::wait_until([&] { return live_descendants() == before_; }, 10s, "the browsers to end"));
}

std::uint32_t captured_colour(const Result<CaptureImage>& image) {
  EXPECT_TRUE(image.has_value()) << image.error();
  // Reads one point, which is enough for a page of a single colour. A failed capture gives 0,
  // black, which equals neither kGreen nor kRed.
  return image ? rgb(decode(*image).at(10, 10)) : 0;
}

TEST_F(CapturePipeline, AHeldWindowIsUsedAndADeadOneIsDropped) {
  auto xvfb = e2e::XvfbServer::start(folder_.path() / "xvfb.log");
  ASSERT_TRUE(xvfb.has_value()) << xvfb.error();
  ASSERT_TRUE(capture_profile_dir_create(folder_.path()).has_value());
  ASSERT_TRUE(write_signin_marker(profile_).has_value());

  devtools::LaunchOptions options{.headless = devtools::Headless::No, .user_data_dir = profile_,
                                  .window_size = devtools::WindowSize{.width = 900, .height = 700}};
  // Hands the virtual display to this browser alone; the environment of the test process is not
  // changed.
  for (const auto& [name, value] : (*xvfb)->environment()) options.environment.push_back({name, value});
  auto window = devtools::Browser::launch(options);
  ASSERT_TRUE(window.has_value()) << window.error();
  // Read before the browser is moved into the slot, since window no longer holds it afterwards.
  const pid_t window_pid = (*window)->pid();
  session_.slot->lock_ignoring_poison()->browser = std::move(*window);
  session_.signed_in_this_run->store(true);

  // Every address goes to the held window, which stays.
  EXPECT_EQ(captured_colour(capture_png(spec_of("/windowed"))), kGreen);
  EXPECT_TRUE(session_.signed_in_this_run->load());
  EXPECT_NE(session_.slot->lock_ignoring_poison()->browser, nullptr);
  const Result<CapturePdf> pdf = capture_pdf(spec_of("/bands"));
  EXPECT_TRUE(pdf.has_value()) << pdf.error();
  // Signal 0 delivers nothing and only asks whether the process exists.
  EXPECT_EQ(::kill(window_pid, 0), 0);

  // The user's window is gone: the capture forgets it and uses the saved profile headless.
  ASSERT_EQ(::kill(window_pid, SIGKILL), 0);
  EXPECT_EQ(captured_colour(capture_png(spec_of("/windowed"))), kRed);
  EXPECT_FALSE(session_.signed_in_this_run->load());
  EXPECT_EQ(session_.slot->lock_ignoring_poison()->browser, nullptr);
}

TEST_F(CapturePipeline, ASavedSignInHeldByAnotherBrowserIsRefused) {
  ASSERT_TRUE(capture_profile_dir_create(folder_.path()).has_value());
  // The marker makes the profile count as a saved sign-in, so the capture needs this very folder
  // and cannot avoid the other browser by using a temporary one.
  ASSERT_TRUE(write_signin_marker(profile_).has_value());
  {
    // Lives in a block of its own so that its destructor ends the browser and frees the profile
    // before the last capture.
    auto other = devtools::Browser::launch(devtools::LaunchOptions{.user_data_dir = profile_});
    ASSERT_TRUE(other.has_value()) << other.error();
    // A browser's own helpers come and go; a launch would add a child of ours.
    const std::vector<pid_t> running = live_descendants(Depth::Children);
    const Result<CaptureImage> image = capture_png(spec_of("/windowed"));
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error(), kProfileInUseMessage);
    EXPECT_EQ(live_descendants(Depth::Children), running);  // nothing was launched
  }
  // Once that browser has ended the profile serves headless captures again.
  EXPECT_EQ(captured_colour(capture_png(spec_of("/windowed"))), kRed);
}

}  // namespace
}  // namespace zarvi::capture
