/*
 * Starts one X server before the first test and builds, from a test's private home, the
 * environment its child programs run in. What a program prints is read line by line under a time
 * limit, while the stderr of a started Zarvi goes to a file that a failed page wait quotes. Calls
 * into a page are built as JavaScript text, and how they settle comes back as JSON.
 */
#include "e2e/gui_e2e_support.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/harness/selftest_app.h"

namespace zarvi::e2e {

namespace {

namespace fs = std::filesystem;

fs::path artifacts() { return fs::path(ZARVI_BINARY_DIR) / "tests" / "e2e" / "artifacts" / "gui"; }

class GuiE2eEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    fs::create_directories(artifacts());
    auto display = XvfbServer::start(artifacts() / "xvfb.log");
    // A failed start leaves SetUp here, before the move, so display_ stays null and gui_display()
    // returns null.
    ASSERT_TRUE(display.has_value()) << display.error();
    display_ = std::move(*display);
  }
  void TearDown() override { display_.reset(); }

  std::unique_ptr<XvfbServer> display_;
};

// Registration happens during static initialization, so it is done before main runs the tests.
// GoogleTest takes ownership of the object; this pointer only borrows it to reach display_.
GuiE2eEnvironment* const environment =
    static_cast<GuiE2eEnvironment*>(::testing::AddGlobalTestEnvironment(new GuiE2eEnvironment));

}  // namespace

XvfbServer* gui_display() { return environment->display_.get(); }

TestHome::TestHome() {
  for (const char* folder : {"home", "data", "config", "cache", "run"}) fs::create_directory(root() / folder);
  // create_directory leaves the mode to the umask, so the bits are replaced, not added: a runtime
  // directory must be open to its owner alone.
  fs::permissions(root() / "run", fs::perms::owner_all, fs::perm_options::replace);
}

std::vector<std::pair<std::string, std::string>> TestHome::environment() const {
  std::vector<std::pair<std::string, std::string>> env;
  // This assigns the whole list, so it has to come before the variables appended below. Without a
  // display the list holds just those.
  if (gui_display() != nullptr) env = gui_display()->environment();
  env.emplace_back("HOME", (root() / "home").string());
  env.emplace_back("XDG_DATA_HOME", data_home().string());
  env.emplace_back("XDG_CONFIG_HOME", config_home().string());
  env.emplace_back("XDG_CACHE_HOME", (root() / "cache").string());
  env.emplace_back("XDG_RUNTIME_DIR", (root() / "run").string());
  env.emplace_back("ZARVI_WEBVIEW_CONSOLE", "1");
  return env;
}

void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the content is flushed before the
  // function returns. An existing file is truncated.
  std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string slow_command_then_poll(std::string_view order, std::string_view command, const nlohmann::json& args,
                                  std::string_view answer_key, int settle_ms) {
  // `order`, `command` and `answer_key` are pasted in as they are, so they must be plain text that
  // fits in a script; `args` goes in as a JSON literal. With order "log", the script fills
  // window.log and returns it.
  const std::string list = "window." + std::string(order);
  std::string script = list + " = [];" + "window.__ZARVI__.invoke('" + std::string(command) + "', " + args.dump() +
                       ")  .then(v => " + list + ".push({" + std::string(answer_key) + ": v}), e => " + list +
                       ".push({failed: e}));";
  // The script uses await at its top level, so it has to be run as the body of an async function.
  if (settle_ms > 0) script += "await new Promise(r => setTimeout(r, " + std::to_string(settle_ms) + "));";
  return script + "await window.__ZARVI__.invoke('desktop_poll_events', {});" + list + ".push('poll');" +
         "return " + list + ";";
}

// previous_ is read before the folder changes. The working folder belongs to the whole process, so
// nested guards must end in reverse order.
WorkingFolder::WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }

WorkingFolder::~WorkingFolder() { fs::current_path(previous_); }

ScopedDataHome::ScopedDataHome(const fs::path& folder) {
  // Copied into a string because setenv may invalidate the pointer. A variable that was unset
  // leaves previous_ empty, and the destructor then removes it instead of setting it to "".
  if (const char* old = ::getenv("XDG_DATA_HOME")) previous_ = old;
  ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
}

ScopedDataHome::~ScopedDataHome() {
  if (previous_) {
    ::setenv("XDG_DATA_HOME", previous_->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

Result<std::unique_ptr<Zarvi>> Zarvi::start(const TestHome& home, std::vector<std::string> args,
                                            std::string_view log_name,
                                            const std::vector<std::pair<std::string, std::string>>& env) {
  const fs::path stderr_file = artifacts() / (std::string(log_name) + ".stderr");
  testing::ChildSpec spec{
      .argv = {ZARVI_EXECUTABLE}, .set_env = home.environment(), .err = testing::Stdio::file(stderr_file)};
  for (const auto& [name, value] : env) {
    // Dropping the old entry first keeps one value per name. If `env` repeats a name, its last
    // value wins.
    std::erase_if(spec.set_env, [&](const auto& set) { return set.first == name; });
    spec.set_env.emplace_back(name, value);
  }
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  testing::ChildProcess process = ZARVI_TRY(testing::ChildProcess::spawn(spec));
  return std::unique_ptr<Zarvi>(new Zarvi(std::move(process), stderr_file));
}

Result<std::string> Zarvi::wait_page_text(std::string_view prefix) {
  // The closing space makes the prefix match as a whole word: "desktop" does not match a line
  // starting "desktop-file". For prefix "ready", the line `console.info: ready {"a":1}` gives
  // `{"a":1}`.
  const std::string marker = "console.info: " + std::string(prefix) + " ";
  // One deadline covers all lines, so a page that keeps logging cannot extend the wait. Lines that
  // don't match are consumed, so waits must follow the order in which the page writes.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const std::optional<std::string> line = process_.read_line(left);
    if (!line) break;
    if (const std::size_t at = line->find(marker); at != std::string::npos) return line->substr(at + marker.size());
  }
  return fail("the page never wrote \"" + std::string(prefix) + "\"\nstderr:\n" + stderr_text());
}

Result<nlohmann::json> Zarvi::wait_page(std::string_view prefix) {
  const std::string text = ZARVI_TRY(wait_page_text(prefix));
  // The last argument turns exceptions off; malformed text gives a discarded value instead.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return fail("not JSON: " + text);
  return value;
}

std::string Zarvi::stderr_text() const {
  std::ifstream in(stderr_file_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Result<int> run_to_end(const TestHome& home, std::vector<std::string> argv) {
  testing::ChildProcess process =
      ZARVI_TRY(testing::ChildProcess::spawn({.argv = std::move(argv), .set_env = home.environment()}));
  const std::optional<int> code = process.wait_exit(kPatience);
  // Only a missing exit code is an error here. A nonzero code is returned as a value for the
  // caller to judge.
  if (!code) return fail("the program did not end");
  return *code;
}

Result<std::string> first_output_line(const TestHome& home, std::vector<std::string> argv) {
  testing::ChildProcess process =
      ZARVI_TRY(testing::ChildProcess::spawn({.argv = std::move(argv), .set_env = home.environment()}));
  std::optional<std::string> line = process.read_line(kPatience);
  if (!line) return fail("no output");
  // Gives the program time to end by itself before `process` is destroyed; its exit code does not
  // affect the result.
  [[maybe_unused]] const std::optional<int> code = process.wait_exit(kPatience);
  return *line;
}

Result<nlohmann::json> invoke_settled(SelftestApp& app, std::string_view command, const nlohmann::json& args,
                                      std::string_view window) {
  // Dumping the name as JSON quotes and escapes it. Both outcomes become ordinary values, so a
  // refused command is still a successful Result, and an error means the evaluation itself failed.
  return app.eval("return window.__ZARVI__.invoke(" + nlohmann::json(command).dump() + ", " + args.dump() +
                      ").then(v => ({resolved: v}), e => ({rejected: e}));",
                  window);
}

void expect_settled(SelftestApp& app, std::span<const SettledCall> calls, const std::function<void()>& after_each) {
  for (const SettledCall& call : calls) {
    SCOPED_TRACE(std::string(call.window) + " " + call.command + " " + call.args.dump());
    const Result<nlohmann::json> settled = invoke_settled(app, call.command, call.args, call.window);
    if (!settled) {
      ADD_FAILURE() << settled.error();
      // A failed evaluation ends the whole run, while a mere mismatch below is recorded and the
      // next call still runs.
      return;
    }
    EXPECT_EQ(*settled, call.expected);
    if (after_each) after_each();
  }
}

}  // namespace zarvi::e2e
