// remote_fetch answers the same bytes whichever window calls it: the main window of the graphical
// run (through the real main dispatcher), a command-line tool job and a job of the render server
// (each through its job dispatcher, driven here by the stand-in "job-fetch" tool and, for the
// render server, by the independent Python client of its protocol). Runs inside the test network.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "e2e/command_paths.h"
#include "e2e/gui_e2e_support.h"

namespace zarvi::e2e {
namespace {

using nlohmann::json;

class RemoteFetchPaths : public CommandPathsSuite {
 protected:
  // `args` is the whole argument object of the call, as JSON text.
  static std::string from_main_window(const std::string& args) { return paths().from_main_window("remote_fetch", args); }

  static std::string from_tool_job(const std::string& request) {
    return paths().from_tool_job("job-fetch", {{"request", request}}).out;
  }

  static std::string from_render_job(const std::string& request) {
    return paths().from_render_job("job-fetch", {{"request", request}});
  }

};

TEST_F(RemoteFetchPaths, EveryCallerGetsTheSameAnswer) {
  struct Case {
    const char* what;
    json request;
    std::string answer;
  };
  const Case cases[] = {
      {"success",
       {{"method", "GET"}, {"url", "https://public.test/status?code=200&body=hi"}},
       R"(ok {"status":200,"statusText":"OK","url":"https://public.test/status?code=200&body=hi",)"
       R"("headers":[["content-length","2"],["connection","close"]],"body":[104,105]})"},
      {"argument error",
       {{"method", "GET"}},
       "error invalid args `request` for command `remote_fetch`: missing field `url`"},
      {"refusal",
       {{"method", "GET"}, {"url", "https://10.0.0.5/"}},
       "error The remote address does not resolve to public network space."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string request = c.request.dump();
    const std::string main = from_main_window(json{{"request", c.request}}.dump());
    EXPECT_EQ(main, c.answer);
    EXPECT_EQ(from_tool_job(request), main);
    EXPECT_EQ(from_render_job(request), main);
  }
}

}  // namespace
}  // namespace zarvi::e2e
