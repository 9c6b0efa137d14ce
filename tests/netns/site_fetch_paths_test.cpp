// site_fetch through the real main dispatcher, from the main window of the graphical run: the
// task reads `url` and `timeoutMs` itself and answers an argument error before anything is
// fetched, and a success reaches the page as the record itself. Runs inside the test network.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/command_paths.h"
#include "e2e/gui_e2e_support.h"

namespace zarvi::e2e {
namespace {

using SiteFetchPaths = CommandPathsSuite;

TEST_F(SiteFetchPaths, MainWindowGetsTheRecordOrOneMessage) {
  const std::string page = "https://site.test/status?code=200&body=hi";
  const std::string record = R"(ok {"html":"hi","cssTexts":[],"assets":[],"finalUrl":")" + page + R"("})";
  const struct {
    const char* what;
    std::string args;
    std::string answer;
  } cases[] = {
      {"success", R"({"url":")" + page + R"("})", record},
      {"time limit given", R"({"url":")" + page + R"(","timeoutMs":0})", record},
      {"time limit null", R"({"url":")" + page + R"(","timeoutMs":null})", record},
      {"no url", R"({"timeoutMs":1000})",
       "error invalid args `url` for command `site_fetch`: command site_fetch missing required key url"},
      {"negative time limit", R"({"url":")" + page + R"(","timeoutMs":-1})",
       "error invalid args `timeoutMs` for command `site_fetch`: invalid value: integer `-1`, expected u64"},
      {"time limit with a decimal point", R"({"url":")" + page + R"(","timeoutMs":1.5})",
       "error invalid args `timeoutMs` for command `site_fetch`: invalid type: floating point `1.5`, expected u64"},
      {"refused address", R"({"url":"ftp://site.test/"})", "error Only http and https addresses can be read."},
      {"site's own failure", R"({"url":"https://site.test/status?code=404"})", "error site.test answered HTTP 404."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(paths().from_main_window("site_fetch", c.args), c.answer);
  }
}

}  // namespace
}  // namespace zarvi::e2e
