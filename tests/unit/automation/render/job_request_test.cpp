/*
 * Checks how a render request is turned into a job by way of the command line. job_arguments trims
 * the request's own fields and lays them out as a `run` argument list; run_request goes on to give
 * the parsed RunRequest. The first test compares the list itself, the others the final result or
 * its error, so that both the refusals made for render jobs and those of the grammar are covered.
 */
#include "automation/render/job_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarvi::automation::render {
namespace {

using Args = std::vector<std::string>;
using Params = std::map<std::string, std::string>;

TEST(RenderJobRequest, BuildsTheArgumentListOfTheCommandLine) {
  struct Case {
    RenderRequest request;
    Args args;
  };
  const Case cases[] = {
      {{.tool_id = "qr-code"}, {"run", "qr-code"}},
      {{.tool_id = " \t qr-code \n"}, {"run", "qr-code"}},
      // toolUrl wins over toolId, and query then goes unused.
      {{.tool_url = "https://x/#/tool/qr?a=1", .tool_id = "other", .query = "b=2"},
       {"run", "https://x/#/tool/qr?a=1"}},
      {{.tool_url = "   ", .tool_id = "qr"}, {"run", "qr"}},
      // Unicode white space counts: no-break space, ideographic space, line separator.
      {{.tool_url = "\xC2\xA0\xE3\x80\x80", .tool_id = "\xE2\x80\xA8qr\xC2\xA0"}, {"run", "qr"}},
      {{.tool_id = "qr", .query = " ???a=1&b=2 "}, {"run", "qr?a=1&b=2"}},
      {{.tool_id = "qr", .query = "  "}, {"run", "qr"}},
      // Parameters in key byte order, values exactly as sent; then the request's own fields.
      {{.tool_id = "qr",
        .format = " svg ",
        .params = Params{{"b", " x=y "}, {"a", ""}, {"format", "png"}, {"output", "p.png"}},
        .out_path = " out.svg "},
       {"run", "qr", "--a=", "--b= x=y ", "--format=png", "--output=p.png", "--format=svg",
        "--output=out.svg"}},
      {{.tool_id = "qr", .params = Params{}}, {"run", "qr"}},
      {{.tool_id = "qr", .params = Params{{"_x.1-2", "v"}, {"Z9", "w"}}}, {"run", "qr", "--Z9=w", "--_x.1-2=v"}},
  };
  for (const Case& c : cases) {
    auto args = job_arguments(c.request);
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(*args, c.args);
  }
}

TEST(RenderJobRequest, RefusesRequestsThatNameNoUsableJob) {
  struct Case {
    RenderRequest request;
    std::string error;
  };
  const std::string kNeedsTool = "a render job needs toolUrl, or toolId with an optional query";
  // Keys may not be empty, start with a digit, or contain a space, an equals sign or non-ASCII
  // letters. outPath is trimmed before it is compared with "-", and its message differs from the
  // one for the same value sent as a parameter. The long key has 101 characters, of which 64 are
  // quoted before the ellipsis. NUL cases need the explicit string length, or the literal would
  // end early.
  const Case cases[] = {
      {{.token = "t"}, kNeedsTool},
      {{.tool_url = " ", .tool_id = "\t", .query = "a=1"}, kNeedsTool},
      {{.tool_id = "qr", .params = Params{{"1st", "x"}}}, "\"1st\" is not a usable parameter name"},
      {{.tool_id = "qr", .params = Params{{"a b", "x"}}}, "\"a b\" is not a usable parameter name"},
      {{.tool_id = "qr", .params = Params{{"a=b", "x"}}}, "\"a=b\" is not a usable parameter name"},
      {{.tool_id = "qr", .params = Params{{"", "x"}}}, "\"\" is not a usable parameter name"},
      {{.tool_id = "qr", .params = Params{{"caf\xC3\xA9", "x"}}}, "\"caf\xC3\xA9\" is not a usable parameter name"},
      {{.tool_id = "qr", .out_path = " - "},
       "a render job cannot write to stdout; leave outPath out to get the bytes back"},
      // What the command-line grammar says about the list.
      {{.tool_id = "qr", .params = Params{{"output", "-"}}}, "a render job cannot write to stdout"},
      {{.tool_id = "qr", .params = Params{{"o", "-"}}}, "a render job cannot write to stdout"},
      {{.tool_id = "qr", .out_path = std::string("out\0.svg", 8)}, "the output path holds a NUL character"},
      {{.tool_id = "qr", .params = Params{{"output", std::string("o\0", 2)}}}, "the output path holds a NUL character"},
      // A long key is quoted only in part.
      {{.tool_id = "qr", .params = Params{{std::string(100, 'k') + " ", "x"}}},
       "\"" + std::string(64, 'k') + "\u2026\" is not a usable parameter name"},
      {{.tool_id = "-x"}, "`run` needs a tool id, e.g. `run qr-code --url=\u2026`"},
      {{.tool_url = "https://x/#/tool/"}, "could not read a tool id from \"https://x/#/tool/\""},
  };
  for (const Case& c : cases) {
    // Called instead of job_arguments because some of these errors, such as the one for "-x", come
    // from the grammar.
    auto run = run_request(c.request);
    ASSERT_FALSE(run) << c.error;
    EXPECT_EQ(run.error(), c.error);
  }
}

TEST(RenderJobRequest, GoesThroughTheCommandLineGrammar) {
  auto run = run_request({.tool_id = "qr-code",
                          .query = "?url=a",
                          .format = "svg",
                          .params = Params{{"url", "a b/c"}, {"size", "3"}},
                          .out_path = "out.svg"});
  ASSERT_TRUE(run) << run.error();
  // The url parameter replaces url=a where it stood in the query, with its space and slash
  // encoded, so it precedes size although size sorts first among the parameters. Then come
  // format=svg and export=1, while the output path goes to its own field and stays out of the
  // query.
  EXPECT_EQ(*run, (RunRequest{.tool_id = "qr-code",
                              .query = "url=a%20b%2Fc&size=3&format=svg&export=1",
                              .output = "out.svg",
                              .to_stdout = false}));
}

}  // namespace
}  // namespace zarvi::automation::render
