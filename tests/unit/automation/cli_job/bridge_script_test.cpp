/*
 * Checks the JavaScript text that `bridge_script` builds for a job, without running it. One test
 * spells out the whole script for a plain job; the other uses ids and output names with quotes,
 * line feeds, control characters and bytes that are not UTF-8, and looks at the lines that carry
 * them. Both split the script at line feeds and insist on six lines, so a line feed left unescaped
 * in a value would show up as a wrong count.
 */
#include "automation/cli_job/bridge_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarvi::automation::cli_job {
namespace {

std::vector<std::string> lines_of(const std::string& script) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = script.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(script.substr(start, end - start));
  }
  EXPECT_EQ(start, script.size()) << "the script ends with a line break";
  return lines;
}

// `__li` returns null when the call throws, so the three reporters built on it do not raise an
// error of their own. The console wrapper still calls the real `console.error` after reporting.
TEST(CliBridgeScript, IsTheSixLinesWithTheJobFilledIn) {
  const std::string script = bridge_script({"qr-code", "export=1", "out.png", false});
  const std::vector<std::string> lines = lines_of(script);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], R"(window.__ZARVI_CLI__ = {"output":"out.png","stdout":false};)");
  EXPECT_EQ(lines[1], "function __li(c,a){try{return window.__ZARVI__.invoke(c,a);}catch(e){return null;}}");
  EXPECT_EQ(lines[2],
            "(function(){var oe=console.error;console.error=function(){__li('cli_log',{level:'error',msg:Array."
            "prototype.map.call(arguments,String).join(' ')});return oe.apply(console,arguments);};})();");
  EXPECT_EQ(lines[3],
            "addEventListener('unhandledrejection',function(e){var r=e&&e.reason;__li('cli_log',{level:'error',"
            "msg:'unhandledrejection: '+((r&&r.message)||String(r))});});");
  EXPECT_EQ(lines[4],
            "addEventListener('error',function(e){__li('cli_log',{level:'error',msg:'error: '+((e&&e.message)||"
            "String(e&&e.error||''))});});");
  // The last line reports an id that the fetched index does not list. An index without `tools`
  // counts as an empty list, so the id is then unknown, while a failed fetch or unreadable JSON
  // ends in the empty `catch` and reports nothing.
  EXPECT_EQ(lines[5],
            "fetch('/catalog/tools/index.json').then(function(r){return r.json();}).then(function(j){var "
            "ids=((j&&j.tools)||[]).map(function(t){return t.id;});if(ids.indexOf(\"qr-code\")<0){__li('cli_fail',"
            "{message:'unknown tool \"'+\"qr-code\"+'\". Run `--help`, or `npm run cli` in the repo to list "
            "tools.'});}}).catch(function(){});");
}

TEST(CliBridgeScript, JobConfigurationAndIdAreJsonLiterals) {
  struct Case {
    RunRequest request;
    std::string first_line;
    std::string id_literal;
  };
  const Case cases[] = {
      {{"a", "export=1", std::nullopt, false}, R"(window.__ZARVI_CLI__ = {"output":null,"stdout":false};)",
       R"("a")"},
      {{"a", "export=1", "-", true}, R"(window.__ZARVI_CLI__ = {"output":"-","stdout":true};)", R"("a")"},
      {{"x\"y\\z", "export=1", "d\"ir\n/é.png", false},
       R"(window.__ZARVI_CLI__ = {"output":"d\"ir\n/é.png","stdout":false};)", R"("x\"y\\z")"},
      {{"a</script>\x01", "export=1", std::nullopt, false},
       R"(window.__ZARVI_CLI__ = {"output":null,"stdout":false};)", R"("a</script>\u0001")"},
      // Argument bytes that are not UTF-8 cannot break the literal either.
      {{"\xff", "export=1", "\xfe", false}, "window.__ZARVI_CLI__ = {\"output\":\"\xEF\xBF\xBD\",\"stdout\":false};",
       "\"\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = lines_of(bridge_script(c.request));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], c.first_line);
    // The id stands in two places of the last line, the lookup and the message, so each is
    // searched for together with the code around it.
    EXPECT_NE(lines[5].find("if(ids.indexOf(" + c.id_literal + ")<0)"), std::string::npos) << lines[5];
    EXPECT_NE(lines[5].find("'unknown tool \"'+" + c.id_literal + "+'\"."), std::string::npos) << lines[5];
  }
}

}  // namespace
}  // namespace zarvi::automation::cli_job
