/*
 * Checks the JSON text in which window sizes and positions are kept, one record for each window
 * label. Writing is pinned to the exact text and read back. Reading is given damaged text and has
 * to return the records that are whole, without reporting an error, so a spoilt text costs no more
 * than the remembered geometry.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/window_state.h"

namespace zarvi::platform {
namespace {

TEST(WindowStateFormat, WritesOneRecordPerLabelInFieldOrder) {
  const WindowStates states{
      {"main", {.width = 1280, .height = 800, .x = -40, .y = 30, .maximized = true}},
      {"presentation-controls", {.width = 320, .height = 90, .x = 0, .y = 0, .maximized = false}},
  };
  const std::string text = window_states_json(states);
  EXPECT_EQ(text,
            R"({"main":{"width":1280,"height":800,"x":-40,"y":30,"maximized":true},)"
            R"("presentation-controls":{"width":320,"height":90,"x":0,"y":0,"maximized":false}})");
  // Reading the text back also covers a negative position, which is valid; only sizes have to be
  // above zero.
  EXPECT_EQ(parse_window_states(text), states);
}

TEST(WindowStateFormat, ReadsWhatItCanAndNeverFails) {
  const WindowState main{.width = 800, .height = 600, .x = 10, .y = 20, .maximized = false};
  const std::string good = R"("main":{"width":800,"height":600,"x":10,"y":20,"maximized":false})";
  struct Case {
    const char* name;
    std::string text;
    WindowStates states;
  };
  // A record counts as a whole or not at all: without "y" it is dropped, not filled with a
  // default. 2147483648 and -2147483649 lie one beyond the range of a 32-bit int and must not wrap
  // round into a plausible value, just as 800.5 is not rounded. Text that does not parse gives no
  // records, even if its beginning looks usable. The binary case states its length because its
  // first byte is NUL.
  const Case cases[] = {
      {"empty", "", {}},
      {"not JSON", "{\"main\":{\"width\":8", {}},
      {"not an object", "[1,2]", {}},
      {"binary junk", std::string("\x00\xff\x10", 3), {}},
      {"unknown keys are fine", R"({"main":{"width":800,"height":600,"x":10,"y":20,"maximized":false,"visible":true}})",
       {{"main", main}}},
      {"a bad record is skipped, the others kept",
       "{" + good + R"(,"other":{"width":"wide","height":600,"x":1,"y":2,"maximized":false}})", {{"main", main}}},
      {"missing field", R"({"main":{"width":800,"height":600,"x":10,"maximized":false}})", {}},
      {"zero size", R"({"main":{"width":0,"height":600,"x":10,"y":20,"maximized":false}})", {}},
      {"size beyond int", R"({"main":{"width":2147483648,"height":600,"x":10,"y":20,"maximized":false}})", {}},
      {"position beyond int", R"({"main":{"width":8,"height":6,"x":-2147483649,"y":20,"maximized":false}})", {}},
      {"fractional", R"({"main":{"width":800.5,"height":600,"x":10,"y":20,"maximized":false}})", {}},
      {"maximized not a boolean", R"({"main":{"width":800,"height":600,"x":10,"y":20,"maximized":1}})", {}},
      {"record not an object", R"({"main":[800,600,10,20,false]})", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_window_states(c.text), c.states) << c.name;
  }
}

}  // namespace
}  // namespace zarvi::platform
