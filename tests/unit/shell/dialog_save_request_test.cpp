// The save dialog's arguments: well-typed values are taken, a value of the wrong type anywhere
// in the filters is answered with the argument reader's message.
#include "shell/plugins/dialog_save_request.h"

#include <gtest/gtest.h>

namespace zarvi::shell::plugins {
namespace {

using nlohmann::json;

// The command name "save" given here is the one that appears in the expected messages. json::parse
// throws on malformed text, so a case has to be valid JSON and can be wrong in its types alone.
Result<SaveRequest> read(std::string_view args) { return read_save_request(base::Args("save", json::parse(args))); }

TEST(DialogSaveRequest, ReadsTitlePathAndFilters) {
  const Result<SaveRequest> request = read(
      R"({"title":"Export","defaultPath":"/tmp/a.png","filters":[{"name":"PNG","extensions":["png"]},{"extensions":["svg","svgz"]}]})");
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->title, "Export");
  EXPECT_EQ(request->default_path, "/tmp/a.png");
  // The second filter carries no name and still counts as well-typed: it comes out with an empty
  // name and keeps both extensions in their order.
  const std::vector<SaveFilter> expected{{.name = "PNG", .extensions = {"png"}},
                                         {.name = "", .extensions = {"svg", "svgz"}}};
  EXPECT_EQ(request->filters, expected);

  // A null filter list reads as an empty one, and an absent title leaves the optional unset rather
  // than failing the request.
  const Result<SaveRequest> bare = read(R"({"filters":null})");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_FALSE(bare->title);
  EXPECT_TRUE(bare->filters.empty());
}

TEST(DialogSaveRequest, WrongTypesGiveTheReadersMessage) {
  struct Case {
    const char* args;
    const char* message;
  };
  // The message names the top-level argument even when the wrong value sits deeper. The number 5
  // as a filter's name and `true` inside its extensions are both reported under `filters`, with
  // the offending value and the expected type telling them apart.
  const Case cases[] = {
      {R"({"filters":[{"name":5,"extensions":["png"]}]})",
       "invalid args `filters` for command `save`: invalid type: integer `5`, expected a string"},
      {R"({"filters":[{"name":"PNG","extensions":"png"}]})",
       "invalid args `filters` for command `save`: invalid type: string \"png\", expected a sequence"},
      {R"({"filters":[{"name":"PNG","extensions":[true]}]})",
       "invalid args `filters` for command `save`: invalid type: boolean `true`, expected a string"},
      {R"({"filters":"png"})",
       "invalid args `filters` for command `save`: invalid type: string \"png\", expected a sequence"},
      {R"({"title":1})", "invalid args `title` for command `save`: invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result<SaveRequest> request = read(c.args);
    // The assertion has to stop the test here, since error() may be read only when the result
    // holds no value.
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error(), c.message);
  }
}

}  // namespace
}  // namespace zarvi::shell::plugins
