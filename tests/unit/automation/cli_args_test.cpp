/*
 * Feeds argument lists to `cli_parse_args` and compares the launch mode that comes back. The first
 * argument chooses the mode; for a tool run the reference is split into an id and a query, later
 * flags are merged into that query, and the output option goes into a field of its own. An
 * existing path can change the result, so the fixture enters an empty folder before each of its
 * tests and leaves it afterwards. The final test checks the splitting of a reference by itself.
 */
#include "automation/cli_args.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_folder.h"

namespace zarvi::automation {
namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

// The defaults describe a run without an output option. `query` is the finished one, so a case has
// to spell out where `export=1` ends up.
LaunchMode run(std::string tool_id, std::string query, std::optional<std::string> output = {},
               bool to_stdout = false) {
  return mode::Run{RunRequest{std::move(tool_id), std::move(query), std::move(output), to_stdout}};
}

LaunchMode usage(std::string message) { return mode::UsageError{std::move(message)}; }

const std::string kRunNeedsToolId = "`run` needs a tool id, e.g. `run qr-code --url=\u2026`";
const std::string kNeedsDirectory = "`--export-root` needs a directory";

struct Case {
  Args args;
  LaunchMode expected;
};

// Every case runs in an empty temporary folder, so no argument names an existing file by accident.
class CliParseArgs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current folder belongs to the whole process, so the old one is kept and set again in
    // `TearDown`, before the scratch folder member is destroyed.
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override { fs::current_path(previous_); }

  void expect_all(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      std::string shown;
      // Brackets make empty arguments and those with blanks visible in a failure message.
      for (const auto& a : c.args) shown += "[" + a + "] ";
      EXPECT_EQ(cli_parse_args(c.args), c.expected) << "arguments: " << shown;
    }
  }

  fs::path previous_;
  // Must stay above `folder_`: members are initialised in the order of declaration, and `folder_`
  // reads its path from this one.
  const zarvi::testing::ScratchFolder scratch_{"cli-args"};
  const fs::path folder_ = scratch_.path();
};

TEST_F(CliParseArgs, ChoosesTheModeFromTheFirstArgumentOnly) {
  expect_all({
      {{}, mode::Gui{}},
      {{"-h"}, mode::Help{}},
      {{"help"}, mode::Help{}},
      {{"--help", "x"}, mode::Help{}},
      {{"-V"}, mode::Version{}},
      {{"--version"}, mode::Version{}},
      {{"--render-server", "--help"}, mode::RenderServer{}},
      {{"--search-provider"}, mode::SearchProvider{}},
      // Case-sensitive: these are tool ids, not options.
      {{"VERSION"}, run("VERSION", "export=1")},
      {{"Help"}, run("Help", "export=1")},
      // Launch arguments of the graphical run.
      {{"-v"}, mode::Gui{}},
      {{"--open-with=redact", "a.pdf"}, mode::Gui{}},
      {{"--"}, mode::Gui{}},
      {{"zarvi://tool/qr-code"}, mode::Gui{}},
      // "help" counts only in the first position.
      {{"qr-code", "--help"}, run("qr-code", "help=1&export=1")},
  });
}

// The folder need not exist: `out` is accepted although the test folder is empty. A missing or
// empty value is refused, and so is a separate one that starts with a dash. In the joined form the
// first `=` splits, so `--export-root=a=b` names the folder `a=b`.
TEST_F(CliParseArgs, ExportRootNeedsAUsableFolder) {
  expect_all({
      {{"--export-root", "out"}, mode::ExportRoot{"out"}},
      {{"--export-root", "out", "ignored"}, mode::ExportRoot{"out"}},
      {{"--export-root"}, usage(kNeedsDirectory)},
      {{"--export-root", ""}, usage(kNeedsDirectory)},
      {{"--export-root", "-x"}, usage(kNeedsDirectory)},
      {{"--export-root="}, usage(kNeedsDirectory)},
      {{"--export-root=a=b"}, mode::ExportRoot{"a=b"}},
  });
}

// The forwarded list keeps the subcommand and what follows it unchanged: `--json` is not turned
// into a query and `x y` stays one argument. Case counts here too, so `List` is a tool id.
TEST_F(CliParseArgs, ForwardsTheThirtyEightSubcommandsWhole) {
  const char* subcommands[] = {
      "mix",     "ocr",      "tui",      "list",     "diff",      "pack",       "look",
      "start",   "files",    "batch",    "smoke",    "speak",     "matte",      "depth",
      "icons",   "trace",    "system",   "schema",   "assets",    "models",     "reword",
      "sample",  "compile",  "inspect",  "measure",  "package",   "prepare",    "upscale",
      "rebrand", "describe", "optimize", "validate", "learning",  "preflight",  "detect-ai",
      "completion", "transcribe", "install-browser"};
  // A name added to or dropped from the table stops the test here, so the table and this count
  // change together.
  ASSERT_EQ(std::size(subcommands), 38u);
  for (const char* sub : subcommands) {
    Args args = {sub, "--json", "x y"};
    EXPECT_EQ(cli_parse_args(args), LaunchMode(mode::Forward{args})) << sub;
  }
  EXPECT_EQ(cli_parse_args(Args{"List"}), run("List", "export=1"));
}

// Shows the order of precedence: a forwarded subcommand, then an existing path, then a tool id.
// With a file called `qr-code` present, the bare word opens the window, while `run` in front makes
// it a tool id again.
TEST_F(CliParseArgs, ExistingPathsOpenTheWindowUnlessRunIsSpelledOut) {
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // parser looks for it.
  std::ofstream("qr-code").put('x');
  fs::create_directory("folder");
  std::ofstream("list").put('x');
  expect_all({
      {{"qr-code"}, mode::Gui{}},
      {{"folder", "--x=1"}, mode::Gui{}},
      {{"run", "qr-code"}, run("qr-code", "export=1")},
      // A forwarded subcommand wins over a file of the same name.
      {{"list"}, mode::Forward{{"list"}}},
  });
}

// The id is what follows a `/tool/` or `/t/` part, without slashes at its ends; an empty id is a
// usage error that quotes the reference. In the link's query empty pieces are dropped and the
// first `=` splits, so `a?&&x=1=2&` gives `x=1=2`. A bare `flag` there becomes `flag=`, whereas a
// bare `--url` on the command line becomes `url=1`.
TEST_F(CliParseArgs, ReadsToolReferences) {
  expect_all({
      {{"run"}, usage(kRunNeedsToolId)},
      {{"run", "--url=x"}, usage(kRunNeedsToolId)},
      {{"run", ""}, usage("could not read a tool id from \"\"")},
      {{""}, usage("could not read a tool id from \"\"")},
      {{"https://zarvi.tools/#/tool/"},
       usage("could not read a tool id from \"https://zarvi.tools/#/tool/\"")},
      {{"https://zarvi.tools/#/tool/qr-code?url=x&size=3"}, run("qr-code", "url=x&size=3&export=1")},
      {{"https://zarvi.tools/t/qr-code/"}, run("qr-code", "export=1")},
      {{"run", "/a/b/"}, run("a/b", "export=1")},
      {{"a?flag"}, run("a", "flag=&export=1")},
      {{"a?&&x=1=2&"}, run("a", "x=1=2&export=1")},
      // Link-query values are taken as written, never re-encoded.
      {{"a?u=a%20b c"}, run("a", "u=a%20b c&export=1")},
  });
}

// A flag takes the next argument as its value unless that starts with a dash; without a value it
// gets 1. So `--n -5` makes two flags, `n=1` and `5=1`, and a negative number needs `--n=-5`. The
// key loses its leading dashes, which leaves an empty key for a bare `--`. Values are
// percent-encoded byte by byte (é becomes `%C3%A9`), but keys stay as written, and a stray word is
// dropped.
TEST_F(CliParseArgs, ReadsFlags) {
  expect_all({
      {{"qr-code", "--url"}, run("qr-code", "url=1&export=1")},
      {{"qr-code", "--k="}, run("qr-code", "k=&export=1")},
      {{"qr-code", "---size=3"}, run("qr-code", "size=3&export=1")},
      {{"qr-code", "--url", "x"}, run("qr-code", "url=x&export=1")},
      {{"qr-code", "--url", ""}, run("qr-code", "url=&export=1")},
      {{"qr-code", "--flag", "--url=y"}, run("qr-code", "flag=1&url=y&export=1")},
      {{"qr-code", "--n", "-5"}, run("qr-code", "n=1&5=1&export=1")},
      {{"qr-code", "--n=-5"}, run("qr-code", "n=-5&export=1")},
      {{"qr-code", "stray", "--a=1"}, run("qr-code", "a=1&export=1")},
      {{"qr-code", "--", "v"}, run("qr-code", "=v&export=1")},
      {{"qr-code", "--"}, run("qr-code", "=1&export=1")},
      {{"qr-code", "--text=é/?"}, run("qr-code", "text=%C3%A9%2F%3F&export=1")},
      {{"qr-code", "--Ké=v"}, run("qr-code", "Ké=v&export=1")},
  });
}

// A later value replaces the earlier one in place. `-f`, `-e` and `--export` all write the key
// `format`. The added `export=1` follows the same rule: it normally comes last, but in
// `a?export=0&format=jpg` the key already stands first, so the result is `export=1&format=png`.
TEST_F(CliParseArgs, RepeatedKeysKeepTheirFirstPosition) {
  expect_all({
      {{"a?x=1&y=2", "--x=3"}, run("a", "x=3&y=2&export=1")},
      {{"a", "-f", "png", "-f", "svg"}, run("a", "format=svg&export=1")},
      {{"a?export=0&format=jpg", "-f", "png"}, run("a", "export=1&format=png")},
      {{"a", "--export", "pdf"}, run("a", "format=pdf&export=1")},
      {{"a", "-e=svg", "--format=a b"}, run("a", "format=a%20b&export=1")},
  });
}

// As many flags as a large render request carries: every key given twice, the second time in
// reverse order, so a later value must find its key's first place anywhere in the list.
TEST_F(CliParseArgs, EightyThousandFlagsKeepFirstPositionsWithTheLaterValues) {
  constexpr int kKeys = 40'000;
  Args args{"run", "t?p7=link&q=1"};
  for (int i = 0; i < kKeys; ++i) args.push_back("--p" + std::to_string(i) + "=a" + std::to_string(i));
  for (int i = kKeys - 1; i >= 0; --i) args.push_back("--p" + std::to_string(i) + "=b" + std::to_string(i));
  ASSERT_EQ(args.size(), 2u + 80'000u);

  // Both keys from the link come first. `p7` goes from `link` to `a7` to `b7` without moving, and
  // `q` is not given again.
  std::string expected = "p7=b7&q=1";
  for (int i = 0; i < kKeys; ++i) {
    // Key 7 already has its place, so it is skipped; the others follow in the order of the first
    // round with the values of the second.
    if (i != 7) expected += "&p" + std::to_string(i) + "=b" + std::to_string(i);
  }
  expected += "&export=1";
  EXPECT_EQ(cli_parse_args(args), run("t", expected));
}

// The output never enters the query, and the last one given wins. The value `-` is kept as the
// path and also sets the standard output flag. After `--url` a lone `-` counts as a flag with an
// empty key, which gives `url=1&=1`. The error for a missing value names the spelling that was
// used.
TEST_F(CliParseArgs, ChoosesTheOutput) {
  expect_all({
      {{"a", "-o", "out.png"}, run("a", "export=1", "out.png")},
      {{"a", "--output", "x", "-o", "y"}, run("a", "export=1", "y")},
      // Without a value the output is a usage error, not a file named "1".
      {{"a", "-o"}, usage("`-o` needs a value")},
      {{"a", "--output"}, usage("`--output` needs a value")},
      {{"a", "-o", "--text=x"}, usage("`-o` needs a value")},
      {{"a", "--output", "-o", "x"}, usage("`--output` needs a value")},
      {{"a", "--output=-"}, run("a", "export=1", "-", true)},
      {{"a", "-o=-"}, run("a", "export=1", "-", true)},
      // `-o -` selects standard output, as the usage text advertises.
      {{"a", "-o", "-"}, run("a", "export=1", "-", true)},
      {{"a", "--output", "-"}, run("a", "export=1", "-", true)},
      // Other flags never take a lone "-" as their value.
      {{"a", "--url", "-"}, run("a", "url=1&=1&export=1")},
      {{"a", "-o", "-x"}, usage("`-o` needs a value")},
  });
}

TEST_F(CliParseArgs, WorkedExampleFromTheHelp) {
  expect_all({
      {{"qr-code", "--url=a b/c", "-f", "svg", "-o", "out.svg"},
       run("qr-code", "url=a%20b%2Fc&format=svg&export=1", "out.svg")},
  });
}

// The id and the output path keep their raw bytes, while a flag's value is encoded byte by byte,
// so 0xFF becomes `%FF` and no replacement character appears.
TEST(CliParseArgsBytes, ArgumentsThatAreNotUtf8KeepTheirBytes) {
  std::string name = "tool\xff";
  std::vector<std::string> args = {"run", name, "-o", "out\xfe.bin", "--v=\xff"};
  EXPECT_EQ(cli_parse_args(args), run(name, "v=%FF&export=1", "out\xfe.bin"));
}

TEST(CliParseToolLink, SplitsIdAndQuery) {
  struct LinkCase {
    std::string reference;
    std::string tool_id;
    std::string query;
  };
  const LinkCase cases[] = {
      {"qr-code", "qr-code", ""},
      {"qr-code?x=1", "qr-code", "x=1"},
      {"https://h/#/tool/a/b?c=/tool/d", "a/b", "c=/tool/d"},
      {"x/t/y/tool/z", "z", ""},
      {"//", "", ""},
      {"?q", "", "q"},
  };
  for (const auto& c : cases) {
    ToolLink link = cli_parse_tool_link(c.reference);
    EXPECT_EQ(link.tool_id, c.tool_id) << c.reference;
    EXPECT_EQ(link.query, c.query) << c.reference;
  }
}

}  // namespace
}  // namespace zarvi::automation
