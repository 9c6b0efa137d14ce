/*
 * Runs one command by three routes and hands each answer back for a test to compare. `start`
 * brings up the main window's program, then the render server, and returns an object only when
 * both are ready. After that, `from_main_window` evaluates script in the running page,
 * `from_tool_job` runs a new job per call, and `from_render_job` reaches the running server
 * through its endpoint file. Calls share the job counter and one render answer file, so they must
 * not overlap.
 */
#include "e2e/command_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <tuple>

#include "support/wait_until.h"

namespace zarvi::e2e {

namespace {

namespace fs = std::filesystem;

// Must equal the folder name the program uses under its data home: the render server's endpoint
// file is looked for there, and with another name the start would wait in vain and fail.
constexpr std::string_view kIdentifier = "app.zarvi.Desktop";

// HOME, the XDG folders and TMPDIR of `home`, so that nothing the program or a browser it starts
// writes lands outside it.
std::vector<std::pair<std::string, std::string>> folders_of(const TestHome& home) {
  fs::create_directories(home.root() / "tmp");
  return {{"HOME", (home.root() / "home").string()},
          {"XDG_DATA_HOME", home.data_home().string()},
          {"XDG_CONFIG_HOME", home.config_home().string()},
          {"XDG_CACHE_HOME", (home.root() / "cache").string()},
          {"XDG_RUNTIME_DIR", (home.root() / "run").string()},
          {"TMPDIR", (home.root() / "tmp").string()}};
}

}  // namespace

fs::path CommandPaths::app_data_dir(const fs::path& data_home) { return data_home / kIdentifier; }

Result<std::unique_ptr<CommandPaths>> CommandPaths::start(const XvfbServer& display) {
  // The constructor is private, so `std::make_unique` could not call it. If a later step fails,
  // the early return destroys this half-started object.
  std::unique_ptr<CommandPaths> paths(new CommandPaths(display));
  ZARVI_TRY(paths->start_main_window());
  ZARVI_TRY(paths->start_render_server());
  return paths;
}

Result<void> CommandPaths::start_main_window() {
  main_ = ZARVI_TRY(SelftestApp::start(&display_, {.args = {},
                                                  .forward_console = false,
                                                  .with_display = true,
                                                  .stderr_file = main_home_.root() / "main.stderr",
                                                  .env = folders_of(main_home_)}));
  std::ignore = ZARVI_TRY(main_->wait_loaded("main"));
  return {};
}

Result<void> CommandPaths::start_render_server() {
  testing::ChildSpec spec{.argv = {ZARVI_EXECUTABLE, "--render-server"},
                          .set_env = display_.environment(),
                          .in = testing::Stdio::null(),
                          .out = testing::Stdio::null(),
                          .err = testing::Stdio::file(render_home_.root() / "render.stderr")};
  for (auto& variable : folders_of(render_home_)) spec.set_env.push_back(std::move(variable));
  spec.set_env.emplace_back("ZARVI_RENDER_IDLE", "0");
  // A started process is not yet a reachable one, so the endpoint file serves as the ready signal.
  // The wait's own result is dropped because the check after it fails with the server's stderr
  // text.
  render_server_ = std::make_unique<testing::ChildProcess>(ZARVI_TRY(testing::ChildProcess::spawn(spec)));
  (void)testing::wait_until([&] { return fs::exists(endpoint_file()); }, kPatience,
                            "the render server's endpoint file");
  if (!fs::exists(endpoint_file())) {
    return fail("the render server published no endpoint:\n" + file_text(render_home_.root() / "render.stderr"));
  }
  return {};
}

fs::path CommandPaths::endpoint_file() const { return app_data_dir(render_home_.data_home()) / "render.json"; }

std::string CommandPaths::from_main_window(std::string_view command, std::string_view args) {
  // Both texts are pasted in unescaped, so a quote in `command` would break the script. With "x"
  // and "{}" it begins `return window.__ZARVI__.invoke('x', {})`. `kSettle` turns a rejection into
  // an "error " string, so "eval failed" means the script itself did not run through.
  const auto settled = main_->eval("return window.__ZARVI__.invoke('" + std::string(command) + "', " +
                                   std::string(args) + ")" + std::string(kSettle) + ";");
  if (!settled) return "eval failed: " + settled.error();
  return settled->is_string() ? settled->get<std::string>() : settled->dump();
}

JobRun CommandPaths::from_tool_job(std::string_view tool_id, const Params& params) {
  JobSpec spec{.args = {std::string(tool_id)}};
  for (const auto& [name, value] : params) spec.args.push_back("--" + name + "=" + value);
  spec.args.insert(spec.args.end(), {"-o", "-"});
  // The counter rises before use, so the first job gets folder "1" and no two jobs of this object
  // share one.
  const fs::path temp = job_temp_root() / std::to_string(++jobs_run_);
  fs::create_directories(temp);
  spec.env.emplace_back("TMPDIR", temp.string());
  JobRun job = run_job(display_, spec);
  // A failed expectation does not stop the function; the caller still gets the job's output.
  EXPECT_EQ(job.exit_code, 0) << job.err;
  return job;
}

std::string CommandPaths::from_render_job(std::string_view tool_id, const Params& params) {
  const fs::path saved = render_home_.root() / "render-answer.txt";
  // Without this, a client that saved nothing would leave the previous job's export to be read as
  // this one's answer.
  fs::remove(saved);
  testing::ChildSpec client{.argv = {"python3", ZARVI_SOURCE_DIR "/tests/peers/render_client.py", "--endpoint",
                                     endpoint_file().string(), "render", "--tool-id", std::string(tool_id)},
                            .in = testing::Stdio::null(),
                            .err = testing::Stdio::pipe()};
  for (const auto& [name, value] : params) client.argv.insert(client.argv.end(), {"--param", name + "=" + value});
  client.argv.insert(client.argv.end(), {"--save", saved.string()});
  const auto finished = testing::ChildProcess::run(client, std::chrono::seconds(120));
  if (!finished) return "client failed: " + finished.error();
  EXPECT_EQ(finished->exit_code, 0) << finished->err;
  return file_text(saved);
}

}  // namespace zarvi::e2e
