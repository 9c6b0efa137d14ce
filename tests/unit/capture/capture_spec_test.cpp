/*
 * Checks how the argument of the two page capture commands becomes a capture record, and the exact
 * message when it does not. One large table pairs JSON arguments with either the expected record
 * or the tail of the error, and runs under both command names, since the reader puts the command's
 * name into its messages. Two smaller tests cover a call that carried raw bytes instead of JSON,
 * and the address check, which is a separate step after reading: the reader itself accepts "u" as
 * an address.
 */
#include "capture/capture_spec.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <variant>

namespace zarvi::capture {
namespace {

// The least a spec may hold, the address and the width. The optional fields stay absent, so
// comparing against it also shows that null or unknown keys left nothing behind.
CaptureSpec minimal() { return {.url = "https://a.example/", .width = 1280}; }

// Sets a crop on the minimal spec. Passing an empty crop is not the same as leaving it out: the
// field is then present with four zero sides, which is what "crop":[] reads as.
CaptureSpec with_crop(CropSpec crop) {
  CaptureSpec spec = minimal();
  spec.crop = crop;
  return spec;
}

TEST(CaptureSpec, ReadsTheArgumentWithTheReadersMessages) {
  struct Case {
    std::string arguments;                           // the call's JSON arguments
    std::variant<CaptureSpec, std::string> outcome;  // the record, or the message after the prefix
  };
  // Ascending key order explains which error wins. With width and dpr both wrong, dpr sorts first,
  // so the message names f64; of crop and css, crop comes first; inside a crop, bottom is judged
  // before top. In array form a tenth element fails by its count whatever it holds, but a wrong
  // value among the first nine is reported before the count.
  const Case cases[] = {
      // Object form: absent and null optional fields alike stay absent.
      {R"({"spec":{"url":"https://a.example/","width":1280}})", minimal()},
      {R"({"spec":{"url":"https://a.example/","width":1280,"height":null,"scrollDepth":null,"rangeTo":null,
                   "waitMs":null,"dpr":null,"css":null,"crop":null}})",
       minimal()},
      {R"({"spec":{"width":1280,"url":"https://a.example/","height":0}})",
       CaptureSpec{.url = "https://a.example/", .width = 1280, .height = 0u}},
      {R"({"spec":{"url":"u","width":4294967295,"height":4294967295,"scrollDepth":-0.5,"rangeTo":1e300,
                   "waitMs":18446744073709551615,"dpr":2,"css":"body{}","crop":{"top":5,"left":-1}}})",
       CaptureSpec{.url = "u",
                   .width = 4294967295u,
                   .height = 4294967295u,
                   .scroll_depth = -0.5,
                   .range_to = 1e300,
                   .wait_ms = 18446744073709551615u,
                   .dpr = 2.0,
                   .css = "body{}",
                   .crop = CropSpec{.top = 5, .right = 0, .bottom = 0, .left = -1}}},
      {R"({"spec":{"url":"https://a.example/","width":1280,"Width":"x","URL":5,"zoom":{},"crop ":[]}})", minimal()},
      // Missing fields are judged after every present key, url before width.
      {R"({"spec":{}})", "missing field `url`"},
      {R"({"spec":{"width":1280}})", "missing field `url`"},
      {R"({"spec":{"url":"https://a.example/","Width":1280}})", "missing field `width`"},
      {R"({"spec":{"width":true}})", "invalid type: boolean `true`, expected u32"},
      // The first failing key in ascending order decides.
      {R"({"spec":{"url":"u","width":true,"dpr":true}})", "invalid type: boolean `true`, expected f64"},
      {R"({"spec":{"url":"u","width":1,"crop":5,"css":5}})", "invalid type: integer `5`, expected struct CropSpec"},
      // Value kinds and ranges.
      {R"({"spec":{"url":null,"width":1}})", "invalid type: null, expected a string"},
      {R"({"spec":{"url":5,"width":1}})", "invalid type: integer `5`, expected a string"},
      {R"({"spec":{"url":"u","width":null}})", "invalid type: null, expected u32"},
      {R"({"spec":{"url":"u","width":1280.5}})", "invalid type: floating point `1280.5`, expected u32"},
      {R"({"spec":{"url":"u","width":1280.0}})", "invalid type: floating point `1280.0`, expected u32"},
      {R"({"spec":{"url":"u","width":1.28e3}})", "invalid type: floating point `1280.0`, expected u32"},
      {R"({"spec":{"url":"u","width":-1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"spec":{"url":"u","width":4294967296}})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"spec":{"url":"u","width":"1280"}})", R"(invalid type: string "1280", expected u32)"},
      {R"({"spec":{"url":"u","width":1,"height":-1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"spec":{"url":"u","width":1,"height":[]}})", "invalid type: sequence, expected u32"},
      {R"({"spec":{"url":"u","width":1,"waitMs":-5}})", "invalid value: integer `-5`, expected u64"},
      {R"({"spec":{"url":"u","width":1,"waitMs":0.5}})", "invalid type: floating point `0.5`, expected u64"},
      {R"({"spec":{"url":"u","width":1,"dpr":true}})", "invalid type: boolean `true`, expected f64"},
      {R"({"spec":{"url":"u","width":1,"scrollDepth":"0.5"}})", R"(invalid type: string "0.5", expected f64)"},
      {R"({"spec":{"url":"u","width":1,"rangeTo":{}}})", "invalid type: map, expected f64"},
      {R"({"spec":{"url":"u","width":1,"css":false}})", "invalid type: boolean `false`, expected a string"},
      // crop: object and array forms.
      {R"({"spec":{"url":"https://a.example/","width":1280,"crop":{"top":0.1}}})",
       with_crop({.top = 0.1, .right = 0, .bottom = 0, .left = 0})},
      {R"({"spec":{"url":"https://a.example/","width":1280,"crop":{"Top":0.1,"x":null}}})", with_crop({})},
      {R"({"spec":{"url":"https://a.example/","width":1280,"crop":[0.1,0.2]}})",
       with_crop({.top = 0.1, .right = 0.2, .bottom = 0, .left = 0})},
      {R"({"spec":{"url":"https://a.example/","width":1280,"crop":[1,2,3,4]}})",
       with_crop({.top = 1, .right = 2, .bottom = 3, .left = 4})},
      {R"({"spec":{"url":"https://a.example/","width":1280,"crop":[]}})", with_crop({})},
      {R"({"spec":{"url":"u","width":1,"crop":[1,2,3,4,5]}})", "invalid length 5, expected fewer elements in array"},
      {R"({"spec":{"url":"u","width":1,"crop":[1,2,3,4,"x"]}})", "invalid length 5, expected fewer elements in array"},
      {R"({"spec":{"url":"u","width":1,"crop":[1,null]}})", "invalid type: null, expected f64"},
      {R"({"spec":{"url":"u","width":1,"crop":{"top":null}}})", "invalid type: null, expected f64"},
      {R"({"spec":{"url":"u","width":1,"crop":{"top":true,"bottom":"x"}}})", R"(invalid type: string "x", expected f64)"},
      {R"({"spec":{"url":"u","width":1,"crop":5}})", "invalid type: integer `5`, expected struct CropSpec"},
      {R"({"spec":{"url":"u","width":1,"crop":"top"}})", R"(invalid type: string "top", expected struct CropSpec)"},
      // Array form: nine values in field order.
      {R"({"spec":["https://a.example/",1280,null,null,null,null,null,null,null]})", minimal()},
      {R"({"spec":["u",1,2,0.5,1,0,2,"a",[0.1]]})",
       CaptureSpec{.url = "u",
                   .width = 1,
                   .height = 2u,
                   .scroll_depth = 0.5,
                   .range_to = 1.0,
                   .wait_ms = 0u,
                   .dpr = 2.0,
                   .css = "a",
                   .crop = CropSpec{.top = 0.1}}},
      {R"({"spec":[]})", "invalid length 0, expected struct CaptureSpec with 9 elements"},
      {R"({"spec":["u",1]})", "invalid length 2, expected struct CaptureSpec with 9 elements"},
      {R"({"spec":["u",1,null,null,null,null,null,null]})",
       "invalid length 8, expected struct CaptureSpec with 9 elements"},
      {R"({"spec":["u",1,null,null,null,null,null,null,null,null]})",
       "invalid length 10, expected fewer elements in array"},
      {R"({"spec":["u",1,null,null,null,null,null,null,null,"anything"]})",
       "invalid length 10, expected fewer elements in array"},
      // A wrong element is reported before the count.
      {R"({"spec":["u",-1]})", "invalid value: integer `-1`, expected u32"},
      {R"({"spec":["u",1,null,null,null,null,null,null,5,null]})",
       "invalid type: integer `5`, expected struct CropSpec"},
      // Neither form.
      {R"({"spec":5})", "invalid type: integer `5`, expected struct CaptureSpec"},
      {R"({"spec":null})", "invalid type: null, expected struct CaptureSpec"},
      {R"({"spec":"https://a.example/"})", R"(invalid type: string "https://a.example/", expected struct CaptureSpec)"},
      // No argument.
      {R"({})", "command capture_page missing required key spec"},
      {R"({"Spec":{"url":"u","width":1}})", "command capture_page missing required key spec"},
  };
  // The ASSERT checks leave the whole test at the first failure, so later cases do not run then;
  // the EXPECT checks record a failure and carry on. Both print the arguments to show which case
  // it was.
  for (const Case& c : cases) {
    // Both commands read the same argument, so each case must give the same record or the same
    // message apart from the command's name.
    for (const std::string command : {"capture_page", "capture_page_pdf"}) {
      const base::Args args(command, nlohmann::json::parse(c.arguments));
      const auto spec = read_capture_spec(args);
      // A null pointer here means that the case expects a record, not a message.
      if (const auto* message = std::get_if<std::string>(&c.outcome)) {
        ASSERT_FALSE(spec) << c.arguments;
        std::string expected = *message;
        // The table writes this message for capture_page. In the second pass the first 20
        // characters, "command capture_page", are swapped, giving "command capture_page_pdf
        // missing required key spec". Messages without that opening are the same for both
        // commands.
        if (expected.starts_with("command capture_page ")) {
          expected.replace(0, std::string("command capture_page").size(), "command " + command);
        }
        // The command's name stands in the prefix of each message, and a missing argument names it
        // a second time after the colon.
        EXPECT_EQ(spec.error(), "invalid args `spec` for command `" + command + "`: " + expected) << c.arguments;
      } else {
        ASSERT_TRUE(spec) << c.arguments << ": " << spec.error();
        // Compares whole records, so a value that landed in the wrong field fails even when the
        // field under test is right.
        EXPECT_EQ(*spec, std::get<CaptureSpec>(c.outcome)) << c.arguments;
      }
    }
  }
}

// A bytes call has no JSON object to look the key up in. It gets its own message, so the caller
// can tell it from a JSON call that forgot the spec.
TEST(CaptureSpec, RefusesABytesPayload) {
  const auto spec = read_capture_spec(base::Args::bytes_payload("capture_page_pdf"));
  ASSERT_FALSE(spec);
  EXPECT_EQ(spec.error(),
            "invalid args `spec` for command `capture_page_pdf`: command capture_page_pdf expected a value for key "
            "spec but the IPC call used a bytes payload");
}

TEST(CaptureSpec, CapturesOnlyHttpAndHttpsAddresses) {
  const std::pair<std::string, bool> cases[] = {
      {"http://a.example/", true}, {"https://a.example/", true}, {"http://", true},
      {"https://", true},          {"HTTP://a.example/", false}, {"Https://a.example/", false},
      {"http:/a", false},          {"http:", false},             {"file:///etc/passwd", false},
      {"", false},                 {" http://a.example/", false}, {"javascript:alert(1)", false},
  };
  for (const auto& [url, capturable] : cases) {
    // The width is filled in because a spec needs one; the expected answers differ by address
    // alone.
    EXPECT_EQ(has_capturable_url(CaptureSpec{.url = url, .width = 1}), capturable) << url;
  }
}

}  // namespace
}  // namespace zarvi::capture
