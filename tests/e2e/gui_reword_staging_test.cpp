// Staging the rewording model through the main dispatcher and the real IPC: the page sends each
// file as a raw body named by the header `x-file`, probes, and clears. XDG_DATA_HOME points into
// the test's own home, which the program inherits.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "e2e/gui_e2e_support.h"
#include "e2e/gui_reword_page_calls.h"
#include "e2e/harness/selftest_app.h"
#include "support/scratch_folder.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives the paths below `folder`, relative to it, with folders listed as well as files: a staged
// "onnx/model_q4.onnx" yields both "onnx" and "onnx/model_q4.onnx". A missing `folder` throws
// instead of giving an empty set.
std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) found.insert(fs::relative(entry.path(), folder).string());
  return found;
}

// Each test gets a fresh fixture, hence its own home and its own running program, so no staged
// file carries over from one test to the next.
class GuiRewordStaging : public ::testing::Test {
 protected:
  void SetUp() override {
    // The members, `data_home_` among them, are constructed before SetUp runs, so the environment
    // is in place when the program starts.
    app_ = SelftestApp::start(gui_display(), {.args = {}, .forward_console = false, .with_display = true,
                                              .stderr_file = home_.root() / "reword-staging.stderr"});
    ASSERT_TRUE(app_.has_value()) << app_.error();
    ASSERT_TRUE((*app_)->wait_loaded("main").has_value());
    // The refusal test calls from "other", so that page must be ready too.
    ASSERT_TRUE((*app_)->wait_loaded("other").has_value());
  }

  // A rejected command is still a settled answer and comes back as {"rejected": …}. Only a call
  // without an answer fails here; it then gives a null value, which matches none of the expected
  // objects.
  json call(const std::string& command, const std::string& body, const json& headers = json::object(),
            const char* window = "main") {
    const Result<json> settled = reword_page_call(**app_, command, body, headers, window);
    EXPECT_TRUE(settled.has_value()) << settled.error();
    return settled.value_or(json());
  }
  json put(const std::string& name, std::string_view bytes) {
    const Result<json> settled = reword_page_put(**app_, name, bytes);
    EXPECT_TRUE(settled.has_value()) << settled.error();
    return settled.value_or(json());
  }
  json probe() { return call("reword_probe", "{}"); }
  json clear() { return call("reword_clear", "{}"); }

  // Declaration order matters: the members below take their paths from `home_`, and destruction in
  // reverse order lets go of the program before its home.
  TestHome home_;
  ScopedDataHome data_home_{home_.data_home()};
  const fs::path app_data_ = home_.data_home() / "app.zarvi.Desktop";
  const fs::path model_dir_ = app_data_ / "models/reword/smollm2-360m-instruct";
  // Holds an error until SetUp assigns the started program.
  Result<std::unique_ptr<SelftestApp>> app_ = fail("not started");
};

TEST_F(GuiRewordStaging, StagesTheSixFilesProbesAndClears) {
  EXPECT_EQ(probe(), json({{"resolved", false}}));
  EXPECT_FALSE(fs::exists(app_data_ / "models")) << "the probe created a folder";

  // All 256 values, including NUL and bytes that are not valid UTF-8, so a body handled as text on
  // the way would not compare equal.
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  const std::string names[] = {"config.json",    "generation_config.json", "special_tokens_map.json",
                               "tokenizer.json", "tokenizer_config.json",  "onnx/model_q4.onnx"};
  // The probe runs before each file is sent, so it must answer false with zero to five files
  // staged and true only after the sixth.
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(probe(), json({{"resolved", false}}));
    // Each JSON file holds its own name, so content stored under the wrong name would show.
    const std::string content = name == "onnx/model_q4.onnx" ? every_byte : "{\"name\":\"" + name + "\"}";
    EXPECT_EQ(put(name, content), json({{"raw", 0}}));
    EXPECT_EQ(testing::ScratchFolder::read(model_dir_ / name), content);
  }
  EXPECT_EQ(probe(), json({{"resolved", true}}));
  // Sent again: replaced; a zero-byte body is a file too. The header name's case does not matter.
  EXPECT_EQ(call("reword_put_file", "[]", {{"X-File", "config.json"}}), json({{"raw", 0}}));
  EXPECT_EQ(fs::file_size(model_dir_ / "config.json"), 0U);
  // The exact set also rules out a leftover from replacing config.json.
  EXPECT_EQ(entries(model_dir_), (std::set<std::string>{"config.json", "generation_config.json",
                                                        "special_tokens_map.json", "tokenizer.json",
                                                        "tokenizer_config.json", "onnx", "onnx/model_q4.onnx"}));

  // Another file beside "models" keeps the application data; "models" and "reword" go.
  write_file(app_data_ / "render.json", "{}");
  EXPECT_EQ(clear(), json({{"resolved", nullptr}}));
  EXPECT_EQ(probe(), json({{"resolved", false}}));
  EXPECT_EQ(entries(app_data_), std::set<std::string>{"render.json"});
  // Clearing when nothing is staged succeeds as well.
  EXPECT_EQ(clear(), json({{"resolved", nullptr}}));
}

TEST_F(GuiRewordStaging, RefusesCallsWithTheExactTexts) {
  struct Case {
    const char* window;
    std::string body;
    json headers;
    std::string rejected;
  };
  // These two bytes go out as a raw body, while the plain "{}" in the last two cases goes out as
  // JSON.
  const std::string raw = js_byte_array("{}");
  // The last two cases fix the order of the checks: with a JSON body, a bad name is refused for
  // its name, and only a good name gets as far as the body's refusal. An empty header counts as
  // present, a non-ASCII one as missing.
  const Case cases[] = {
      {"other", raw, {{"x-file", "config.json"}}, "Application commands belong to the main window"},
      {"main", raw, json::object(), "missing header x-file"},
      {"main", raw, {{"x-file", "conf\u00efg.json"}}, "missing header x-file"},
      {"main", raw, {{"x-file", ""}}, "not a reword model file: "},
      {"main", raw, {{"x-file", "Config.json"}}, "not a reword model file: Config.json"},
      {"main", raw, {{"x-file", "onnx\\model_q4.onnx"}}, "not a reword model file: onnx\\model_q4.onnx"},
      {"main", raw, {{"x-file", "../../../escape.json"}}, "not a reword model file: ../../../escape.json"},
      {"main", "{}", {{"x-file", "../escape.json"}}, "not a reword model file: ../escape.json"},
      {"main", "{}", {{"x-file", "config.json"}}, "reword_put_file expects a raw request body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + c.headers.dump() + " " + c.body);
    EXPECT_EQ(call("reword_put_file", c.body, c.headers, c.window), json({{"rejected", c.rejected}}));
  }
  // Covers the escaping names too: three steps up from the model folder is `app_data_` itself.
  EXPECT_FALSE(fs::exists(app_data_)) << "a refused call touched the application data";
}

TEST_F(GuiRewordStaging, WriteFailuresNameThePathAndLeaveNoTemporaryFile) {
  // A file where the "models" folder belongs: the model folder cannot be made.
  write_file(app_data_ / "models", "not a folder");
  // The message names the whole model folder, not the "models" file that blocks it.
  EXPECT_EQ(put("config.json", "{}"), json({{"rejected", "mkdir " + model_dir_.string() + ": Not a directory"}}));

  // A folder where the model file belongs: written aside, the rename over it fails.
  fs::remove(app_data_ / "models");
  // Creates the last component, the model file's own name, as a folder too.
  fs::create_directories(model_dir_ / "onnx/model_q4.onnx");
  EXPECT_EQ(put("onnx/model_q4.onnx", "weights"),
            json({{"rejected", "write " + (model_dir_ / "onnx/model_q4.onnx").string() + ": Is a directory"}}));
  // Only the planted folders remain, so the file written aside is gone after the failed rename.
  EXPECT_EQ(entries(model_dir_), (std::set<std::string>{"onnx", "onnx/model_q4.onnx"}));

  // Clearing also removes a folder that stands in a model file's place.
  EXPECT_EQ(clear(), json({{"resolved", nullptr}}));
  EXPECT_FALSE(fs::exists(app_data_ / "models"));
}

}  // namespace
}  // namespace zarvi::e2e
