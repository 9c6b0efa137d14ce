/*
 * Checks the JSON text made from a finished image or PDF capture. Two tests compare whole strings,
 * so a moved key or a changed number format fails them; the other two parse the text back or cut a
 * piece out of it, to show that doubles and long base64 data survive unchanged. The tests share no
 * state beyond constants.
 */
#include "capture/capture_result.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace zarvi::capture {
namespace {

// JSON has no number for infinity or NaN, so the cases below expect null wherever one of these is
// a page measure.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CaptureResult, WritesTheImageInFieldOrder) {
  struct Case {
    CaptureImage image;
    std::string json;
  };
  // Page measures are doubles and keep a trailing .0 (1280 becomes 1280.0), while the pixel counts
  // print as plain integers. 4294967295 is the largest 32-bit unsigned value and would print as -1
  // if it went through a signed int.
  const Case cases[] = {
      {{.data = "iVBORw0KGgo=", .width = 1280, .height = 720, .frame_height = 720,
        .page_width = 1280, .page_height = 5000, .scroll_y = 0},
       R"({"data":"iVBORw0KGgo=","width":1280,"height":720,"frameHeight":720,"pageWidth":1280.0,)"
       R"("pageHeight":5000.0,"scrollY":0.0})"},
      {{.data = "", .width = 0, .height = 4294967295u, .frame_height = 1,
        .page_width = 0, .page_height = 1234.5, .scroll_y = 2212.25},
       R"({"data":"","width":0,"height":4294967295,"frameHeight":1,"pageWidth":0.0,)"
       R"("pageHeight":1234.5,"scrollY":2212.25})"},
      {{.data = "AA==", .width = 1, .height = 1, .frame_height = 1,
        .page_width = kNaN, .page_height = kInfinity, .scroll_y = -kInfinity},
       R"({"data":"AA==","width":1,"height":1,"frameHeight":1,"pageWidth":null,"pageHeight":null,"scrollY":null})"},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_png_result_to_json(c.image), c.json);
}

TEST(CaptureResult, WritesThePdfInFieldOrder) {
  struct Case {
    CapturePdf pdf;
    std::string json;
  };
  const Case cases[] = {
      {{.data = "JVBERi0=", .page_width = 1280, .page_height = 19200},
       R"({"data":"JVBERi0=","pageWidth":1280.0,"pageHeight":19200.0})"},
      {{.data = "", .page_width = 0, .page_height = 720}, R"({"data":"","pageWidth":0.0,"pageHeight":720.0})"},
      {{.data = "x", .page_width = kInfinity, .page_height = kNaN}, R"({"data":"x","pageWidth":null,"pageHeight":null})"},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_pdf_result_to_json(c.pdf), c.json);
}

TEST(CaptureResult, FloatsReadBackAsTheSameValue) {
  // These include the smallest positive double and the largest finite one. 13.333333333333334
  // needs its 17 digits: a shorter print would read back as a neighbouring value, and the
  // comparison is exact.
  const double values[] = {0.1, 1.0 / 3, 13.333333333333334, 1e20, 1e-7, 4.9e-324, 1.7976931348623157e308, -0.5};
  for (const double value : values) {
    const auto json = nlohmann::json::parse(capture_pdf_result_to_json({.data = "", .page_width = value, .page_height = value}));
    EXPECT_EQ(json.at("pageWidth").get<double>(), value);
    EXPECT_EQ(json.at("pageHeight").get<double>(), value);
  }
}

TEST(CaptureResult, DataPassesThroughUnchanged) {
  // Base64 of a large PNG: every character of the alphabet, many times over.
  std::string data;
  // The alphabet has 64 characters, so the loop stops after 1024 copies, at 65536 bytes.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  while (data.size() < 1 << 16) data += alphabet;
  data += "==";
  const auto json = nlohmann::json::parse(capture_png_result_to_json({.data = data}));
  EXPECT_EQ(json.at("data").get<std::string>(), data);
  const std::string pdf_text = capture_pdf_result_to_json({.data = data});
  // The opening {"data":" is 9 characters and the extra 1 takes in the closing quote. Comparing
  // the raw text also catches an escaped slash, which parsing would hide.
  EXPECT_EQ(pdf_text.substr(0, 9 + data.size() + 1), "{\"data\":\"" + data + "\"");
}

}  // namespace
}  // namespace zarvi::capture
