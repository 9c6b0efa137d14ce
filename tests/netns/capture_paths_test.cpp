// capture_page and capture_page_pdf answer the same bytes whichever window calls them: the main
// window of the graphical run (through the real main dispatcher), a command-line tool job and a
// job of the render server (each through its job dispatcher, driven here by the stand-in
// "job-capture" tool and, for the render server, by the independent Python client of its
// protocol). The captured page comes from 127.0.0.1 inside the test network; each program runs in
// a home of its own, and no browser may outlive the capture that started it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "e2e/command_paths.h"
#include "e2e/gui_e2e_support.h"
#include "e2e/png_pixels.h"
#include "support/page_server.h"
#include "support/scratch_folder.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Solid colours only, so that the screenshot is the same in every browser launch: a red band of
// 100 CSS pixels over a blue page.
constexpr const char* kPage =
    "<!doctype html><html><head><style>html,body{margin:0;padding:0;background:#0000ff}"
    "div{height:100px;background:#ff0000}</style></head><body><div></div></body></html>";
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// The three answers of one call.
struct Answers {
  std::string main;
  std::string job;
  std::string render;
  fs::path job_data_home;
};

fs::path profile_dir(const fs::path& data_home) { return CommandPaths::app_data_dir(data_home) / "capture-profile"; }

// The browser processes (of any launch) whose command line or environment names one of `folders`.
std::vector<std::string> browsers_tied_to(const std::vector<fs::path>& folders) {
  std::vector<std::string> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
    if (error || !exe.filename().string().starts_with("chrom")) continue;
    const std::string traces =
        testing::ScratchFolder::read(entry.path() / "cmdline") + testing::ScratchFolder::read(entry.path() / "environ");
    for (const fs::path& folder : folders) {
      if (traces.find(folder.string()) != std::string::npos) {
        found.push_back(name + " " + exe.string());
        break;
      }
    }
  }
  return found;
}

// Temporary browser profiles left in `temp` (or any folder below it).
std::vector<std::string> profiles_left_in(const fs::path& temp) {
  std::vector<std::string> left;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(temp, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->path().filename().string().starts_with("zarvi-browser-")) left.push_back(it->path().string());
  }
  return left;
}

class CapturePaths : public CommandPathsSuite {
 protected:
  static void SetUpTestSuite() {
    server_ = new testing::PageServer({{"/", {.body = kPage}}});
    CommandPathsSuite::SetUpTestSuite();
  }

  static void TearDownTestSuite() {
    CommandPathsSuite::TearDownTestSuite();
    delete server_;
    server_ = nullptr;
  }

  static Answers through_every_path(const std::string& command, const json& spec) {
    const Params params = {{"spec", spec.dump()}, {"command", command}};
    const JobRun job = paths().from_tool_job("job-capture", params);
    return Answers{.main = paths().from_main_window(command, json{{"spec", spec}}.dump()),
                   .job = job.out,
                   .render = paths().from_render_job("job-capture", params),
                   .job_data_home = job.data_home};
  }

  // The profile folder of every program that ran the call.
  static void expect_profile_folder(const Answers& answers, bool made) {
    for (const fs::path& data_home :
         {paths().main_home().data_home(), paths().render_home().data_home(), answers.job_data_home}) {
      EXPECT_EQ(fs::is_directory(profile_dir(data_home)), made) << data_home;
    }
  }

  inline static testing::PageServer* server_ = nullptr;
};

TEST_F(CapturePaths, EveryCallerGetsTheSameAnswer) {
  const std::string page = server_->url("/");

  // Argument errors come first: they are answered before the profile folder is made.
  struct Refused {
    const char* what;
    const char* command;
    json spec;
    std::string answer;
    bool profile_made;
  };
  const Refused refused[] = {
      {"argument error", "capture_page_pdf", {{"url", page}},
       "error invalid args `spec` for command `capture_page_pdf`: missing field `width`", false},
      {"argument error before the address", "capture_page_pdf", {{"url", "ftp://127.0.0.1/"}, {"height", 400}},
       "error invalid args `spec` for command `capture_page_pdf`: missing field `width`", false},
      {"refusal", "capture_page", {{"url", "HTTP://127.0.0.1:" + std::to_string(server_->port()) + "/"}, {"width", 640}},
       "error Only http(s) URLs can be captured.", true},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.what);
    const Answers answers = through_every_path(c.command, c.spec);
    EXPECT_EQ(answers.main, c.answer);
    EXPECT_EQ(answers.job, answers.main);
    EXPECT_EQ(answers.render, answers.main);
    expect_profile_folder(answers, c.profile_made);
  }

  {
    SCOPED_TRACE("success");
    const json spec = {{"url", page}, {"width", 640}, {"height", 400}, {"waitMs", 0}};
    const Answers answers = through_every_path("capture_page", spec);
    ASSERT_TRUE(answers.main.starts_with("ok {")) << answers.main.substr(0, 300);
    const auto image = nlohmann::ordered_json::parse(answers.main.substr(3));
    std::vector<std::string> keys;
    for (const auto& [key, value] : image.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"data", "width", "height", "frameHeight", "pageWidth", "pageHeight",
                                              "scrollY"}));
    const auto bytes = base::base64_decode(image.at("data").get<std::string>());
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const auto png = read_png_data(*bytes);
    ASSERT_TRUE(png.has_value()) << "the data is no PNG";
    EXPECT_EQ(image.at("width"), 640);
    EXPECT_EQ(png->width, image.at("width").get<int>());
    EXPECT_EQ(png->height, image.at("height").get<int>());
    ASSERT_GT(png->height, 100);
    EXPECT_EQ(png->at(0, 0), kRed);
    EXPECT_EQ(png->at(png->width - 1, png->height - 1), kBlue);
    EXPECT_EQ(answers.job, answers.main);
    EXPECT_EQ(answers.render, answers.main);
  }

  // Every capture ended its browser before it answered, and took its temporary profile with it.
  const std::vector<fs::path> ours = {paths().main_home().root(), paths().render_home().root(),
                                      paths().job_temp_root(), job_runs_root()};
  EXPECT_EQ(browsers_tied_to(ours), std::vector<std::string>{});
  for (const fs::path& folder : ours) EXPECT_EQ(profiles_left_in(folder), std::vector<std::string>{}) << folder;
}

}  // namespace
}  // namespace zarvi::e2e
