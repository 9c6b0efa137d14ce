// The reader of the page's menu data: what it accepts and the exact messages it refuses with.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/menu_data.h"
#include "base/json_args.h"

namespace zarvi::app {
namespace {

using nlohmann::json;

// Turns either outcome into one string, so that accepted and refused inputs can share a table. The
// error is returned first because the fields may be read only on success.
std::string describe(const Result<MenuData>& read) {
  if (!read) return "error: " + read.error();
  const auto entries = [](const std::vector<MenuEntry>& list) {
    std::string text;
    for (const MenuEntry& e : list) text += "(" + e.id + "," + e.name + ")";
    return text;
  };
  return "theme=" + read->theme + " tools=" + entries(read->tools) + " utilities=" + entries(read->utilities) +
         " folders=" + entries(read->folders);
}

TEST(MenuData, ReadsObjectsAndArraysAndRefusesWithTheReadersMessages) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // An object may leave out fields and carry unknown ones, but a field that is present as null is
  // refused. An array fills theme, tools, utilities and folders by position: the "brand" row gives
  // three and leaves folders empty, and a fifth element is too many. Entries are stricter, as both
  // id and name must be there in either form.
  const Case cases[] = {
      {R"({})", "theme= tools= utilities= folders="},
      {R"([])", "theme= tools= utilities= folders="},
      {R"({"folders":[{"id":"f","name":"F","x":1}],"theme":"dark","other":null})",
       "theme=dark tools= utilities= folders=(f,F)"},
      {R"(["brand",[["qr","QR Code"]],[{"name":"N","id":"u"}]])", "theme=brand tools=(qr,QR Code) utilities=(u,N) folders="},
      {R"(["",[],[],[],[]])", "error: invalid length 5, expected fewer elements in array"},
      {R"(5)", "error: invalid type: integer `5`, expected struct MenuData"},
      {R"("dark")", "error: invalid type: string \"dark\", expected struct MenuData"},
      {R"(null)", "error: invalid type: null, expected struct MenuData"},
      {R"({"theme":null})", "error: invalid type: null, expected a string"},
      {R"({"tools":null})", "error: invalid type: null, expected a sequence"},
      {R"({"tools":{}})", "error: invalid type: map, expected a sequence"},
      {R"({"tools":[{}]})", "error: missing field `id`"},
      {R"({"tools":[{"id":"a"}]})", "error: missing field `name`"},
      {R"({"tools":[{"id":"a","name":null}]})", "error: invalid type: null, expected a string"},
      {R"({"tools":[["a"]]})", "error: invalid length 1, expected struct MenuEntry with 2 elements"},
      {R"({"tools":[[]]})", "error: invalid length 0, expected struct MenuEntry with 2 elements"},
      {R"({"tools":[["a","b","c"]]})", "error: invalid length 3, expected fewer elements in array"},
      {R"({"tools":[7]})", "error: invalid type: integer `7`, expected struct MenuEntry"},
      {R"({"tools":[[1,"b"]]})", "error: invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // The inputs have to be well-formed JSON, since json::parse throws on anything else before the
    // reader is reached.
    EXPECT_EQ(describe(base::read_json<MenuData>(json::parse(c.input))), c.expected);
  }
}

// Reads the same data as a command argument. The inner array has one element instead of two, and
// the reader's message for that must follow unchanged after the names of the argument and the
// command.
TEST(MenuData, TheCommandsArgumentErrorCarriesTheReadersMessage) {
  const base::Args args("set_menu_data", json::parse(R"({"data":{"tools":[["only-id"]]}})"));
  const Result<MenuData> read = args.get<MenuData>("data");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(),
            "invalid args `data` for command `set_menu_data`: invalid length 1, expected struct MenuEntry with 2 elements");
}

}  // namespace
}  // namespace zarvi::app
