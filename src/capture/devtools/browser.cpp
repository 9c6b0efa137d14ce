#include "capture/devtools/browser.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "capture/devtools/browser_arguments.h"
#include "capture/devtools/browser_discovery.h"
#include "platform/process_group.h"

namespace zarvi::capture::devtools {

namespace {

using Clock = std::chrono::steady_clock;

// After our pipe end closes the browser exits on its own, usually within a fraction of a second;
// what still runs after this is ended by signal.
constexpr auto kExitGrace = std::chrono::seconds(2);
// How long a browser that lost its connection during start-up gets to report its exit code.
constexpr auto kEarlyExitWait = std::chrono::seconds(2);
// Bounds the wait for killed helper processes to finish ending.
constexpr auto kEndWait = std::chrono::seconds(5);

struct PipeEnds {
  base::UniqueFd read;
  base::UniqueFd write;
};

Result<PipeEnds> make_pipe() {
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  return PipeEnds{base::UniqueFd(fds[0]), base::UniqueFd(fds[1])};
}

}  // namespace

Browser::Browser(PrivateTag, std::optional<TempProfile> profile, platform::Process process,
                 std::shared_ptr<Connection> connection)
    : temp_profile_(std::move(profile)), process_(std::in_place, std::move(process)), connection_(std::move(connection)) {}

Browser::~Browser() {
  // Asked first, the browser shuts down as on a window close (the profile's cookies are saved);
  // closing our pipe end makes it exit too if it did not answer.
  (void)connection_->call("Browser.close", Json::object(), "", Clock::now() + kExitGrace);
  connection_->close();
  (void)process_->wait_until(Clock::now() + kExitGrace);
  const pid_t group = process_->pid();
  // Ends what still runs of the group (SIGTERM, SIGKILL) and reaps the browser.
  process_.reset();
  // SIGKILL is delivered asynchronously: the profile is removed, and the caller goes on, only
  // once nothing of the browser runs.
  (void)platform::wait_for_group_to_end(group, kEndWait);
  // temp_profile_ goes after this, with nothing of the browser left to write to it.
}

Result<std::unique_ptr<Browser>> Browser::launch(const LaunchOptions& options) {
  const std::filesystem::path executable =
      options.executable ? *options.executable : ZARVI_TRY(find_installed_browser());

  std::optional<TempProfile> temp_profile;
  if (!options.user_data_dir) temp_profile.emplace(ZARVI_TRY(TempProfile::create()));
  const std::filesystem::path& profile = options.user_data_dir ? *options.user_data_dir : temp_profile->path();

  // commands: we write, the browser reads on fd 3; replies: the browser writes on fd 4.
  PipeEnds commands = ZARVI_TRY(make_pipe());
  PipeEnds replies = ZARVI_TRY(make_pipe());
  base::UniqueFd null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_device.valid()) return fail(std::string("/dev/null: ") + std::strerror(errno));

  platform::ProcessSpec spec{
      .program = executable,
      .argv = browser_arguments(executable, options, profile, running_as_root()),
      .environment = options.environment,
      .descriptors = {{.fd = null_device.get(), .target = 0},
                      {.fd = commands.read.get(), .target = 3},
                      {.fd = replies.write.get(), .target = 4}},
      .group = platform::ProcessGroup::Own,
      .default_signals = {},
  };
  if (options.output == BrowserOutput::Discard) {
    spec.descriptors.push_back({.fd = null_device.get(), .target = 1});
    spec.descriptors.push_back({.fd = null_device.get(), .target = 2});
  }
  auto started = platform::Process::start(spec);
  if (!started) return fail("start " + executable.string() + ": " + started.error());
  // Only the browser may hold its ends: our copy of its write end would keep the replies open
  // after it exits.
  commands.read.reset();
  replies.write.reset();

  auto connection = Connection::open(std::move(commands.write), std::move(replies.read));
  if (!connection) return fail(std::move(connection).error());  // started's handle ends the browser
  auto browser = std::make_unique<Browser>(PrivateTag{}, std::move(temp_profile), std::move(*started),
                                           std::move(*connection));

  auto version = browser->call("Browser.getVersion", Json::object(), Clock::now() + options.startup_timeout);
  if (!version) {
    if (browser->connection().ended()) {
      const auto code = browser->process_->wait_until(Clock::now() + kEarlyExitWait);
      if (code && *code) return fail("the browser exited with code " + std::to_string(**code) + " before it answered");
    }
    return fail("the browser did not answer: " + version.error());
  }
  // Target events tell the connection when a tab goes away, so that waits on it end at once.
  ZARVI_TRY(browser->call("Target.setDiscoverTargets", {{"discover", true}}, Clock::now() + options.startup_timeout));
  return browser;
}

Result<Json> Browser::call(std::string_view method, const Json& params, Deadline deadline) {
  return connection_->call(method, params, "", deadline);
}

Result<Tab> Browser::new_tab(Deadline deadline) { return Tab::open(connection_, deadline); }

}  // namespace zarvi::capture::devtools
