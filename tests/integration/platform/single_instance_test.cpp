/*
 * Exercises the single-instance claim in two ways. The first fixture starts real helper processes
 * sharing one runtime folder: each waits for a line, claims and prints its role, and the first
 * instance then prints a JSON line per later launch, which the tests compare with what they
 * started. The second fixture claims inside the test process, where handlers, raw socket peers and
 * a hand-made lock can produce malformed messages, a foreign user and an instance that ends
 * halfway. In both, the first claim must stay alive while later ones are made, or the next becomes
 * first itself.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/frames.h"
#include "platform/private_folder.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace zarvi::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Guards against a hang only; nothing here measures time.
constexpr auto kPatience = 60s;

// One started single_instance_helper with pipes on its standard input and output.
class Helper {
 public:
  Helper(std::vector<std::string> args, const fs::path& cwd, const fs::path& runtime) {
    // The helper's own path becomes argv[0], and the helper reports its whole argument vector, so
    // expected launches need the same path in front.
    args.insert(args.begin(), ZARVI_SINGLE_INSTANCE_HELPER);
    auto child = zarvi::testing::ChildProcess::spawn({.argv = std::move(args),
                                                      .set_env = {{"XDG_RUNTIME_DIR", runtime.string()}},
                                                      .working_folder = cwd,
                                                      .err = zarvi::testing::Stdio::inherit()});
    if (!child) throw std::runtime_error(child.error());
    child_.emplace(std::move(*child));
  }

  // The helper blocks on its standard input before claiming, so nothing is claimed until this line
  // is sent. The assertion macro returns from the function, which is why this is void.
  void go() { ASSERT_TRUE(child_->write_line("go").has_value()); }

  // End of input is what makes a first instance leave its read loop and exit with 0.
  void close_input() { child_->close_stdin(); }

  // The next line of output, without its line feed; nothing at the end of output.
  std::optional<std::string> line() { return child_->read_line(kPatience); }

  // The exit code, or 128 + the signal that ended it; -1 when it did not end.
  int wait() { return child_->wait_exit(kPatience).value_or(-1); }

  // SIGKILL cannot be caught, so the helper gets no chance to clean up its socket.
  void kill_hard() const { child_->send_signal(SIGKILL); }

 private:
  std::optional<zarvi::testing::ChildProcess> child_;
};

// Reverses the JSON the helper prints, so a report can be compared directly with a LaunchHandOver.
// A missing key or a wrong type throws and fails the test.
LaunchHandOver parse_reported(const std::string& line) {
  const nlohmann::json report = nlohmann::json::parse(line);
  return {report.at("args").get<std::vector<std::string>>(), report.at("cwd").get<std::string>()};
}

class SingleInstanceProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    // The claim refuses folders open to others, so the runtime folder gets 0700 whatever the umask
    // is.
    fs::create_directory(runtime_);
    ::chmod(runtime_.c_str(), 0700);
  }
  fs::path folder(const char* name) const {
    const fs::path path = scratch_.path() / name;
    fs::create_directories(path);
    return path;
  }

  // Declared first because the two paths below are initialized from it, and members are
  // initialized in order of declaration.
  zarvi::testing::ScratchFolder scratch_;
  const fs::path runtime_ = scratch_.path() / "run";
  const fs::path socket_ = runtime_ / "app.zarvi.Desktop" / "instance.sock";
};

TEST_F(SingleInstanceProcesses, SixSimultaneousLaunchesMakeOneFirstInstanceThatGetsTheOthers) {
  std::vector<std::unique_ptr<Helper>> helpers;
  std::vector<LaunchHandOver> launches;
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    const fs::path cwd = folder(("cwd-" + n).c_str());
    std::vector<std::string> args{"doc-" + n + ".pdf", "zarvi://open/" + n, "--open-with=redact"};
    helpers.push_back(std::make_unique<Helper>(args, cwd, runtime_));
    // The constructor adds the helper's path to its own copy of the arguments, so the expected
    // launch has to add it separately.
    args.insert(args.begin(), ZARVI_SINGLE_INSTANCE_HELPER);
    launches.push_back({args, cwd.string()});
  }
  // All six are already started and waiting, so releasing them in one tight loop makes their
  // claims compete.
  for (const auto& helper : helpers) helper->go();

  std::optional<std::size_t> primary;
  std::vector<LaunchHandOver> expected;
  // Takes one line from each helper. Reports that the first instance prints meanwhile stay unread
  // in its pipe until its index is known, as it may be any of the six.
  for (std::size_t i = 0; i < helpers.size(); ++i) {
    const std::optional<std::string> first = helpers[i]->line();
    ASSERT_TRUE(first) << "launch " << i << " said nothing";
    if (*first == "primary") {
      ASSERT_FALSE(primary) << "two first instances";
      primary = i;
      continue;
    }
    EXPECT_EQ(*first, "handed-over");
    EXPECT_EQ(helpers[i]->wait(), 0);
    expected.push_back(launches[i]);
  }
  ASSERT_TRUE(primary);

  std::vector<LaunchHandOver> received;
  // With one first instance among six launches, five reports are due. Reading exactly that many
  // avoids waiting for a line that will not come.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::optional<std::string> report = helpers[*primary]->line();
    ASSERT_TRUE(report);
    received.push_back(parse_reported(*report));
  }
  // Competing launches arrive in no fixed order. Their folders, cwd-0 to cwd-5, all differ, so
  // sorting by folder lines up both lists without hiding swapped arguments.
  const auto by_folder = [](const LaunchHandOver& a, const LaunchHandOver& b) {
    return a.working_folder < b.working_folder;
  };
  std::sort(expected.begin(), expected.end(), by_folder);
  std::sort(received.begin(), received.end(), by_folder);
  EXPECT_EQ(received, expected);

  helpers[*primary]->close_input();
  EXPECT_EQ(helpers[*primary]->wait(), 0);
  EXPECT_FALSE(fs::exists(socket_)) << "a clean end removes the socket";
}

TEST_F(SingleInstanceProcesses, AfterKillNineTheNextLaunchBecomesTheFirstInstance) {
  const fs::path cwd = folder("cwd");
  Helper killed({}, cwd, runtime_);
  killed.go();
  ASSERT_EQ(killed.line(), "primary");
  // The kernel drops a dead process's flock, but a socket's file outlives it. The next launch
  // therefore finds a stale socket that nobody listens on.
  killed.kill_hard();
  EXPECT_EQ(killed.wait(), 128 + SIGKILL);
  EXPECT_TRUE(fs::exists(socket_)) << "the socket of a killed instance stays behind";

  Helper next({}, cwd, runtime_);
  next.go();
  ASSERT_EQ(next.line(), "primary");

  // Taking the role is not enough: this launch shows that the new first instance can be reached at
  // the path where the stale socket lay.
  Helper later({"later.pdf"}, cwd, runtime_);
  later.go();
  EXPECT_EQ(later.line(), "handed-over");
  EXPECT_EQ(later.wait(), 0);
  const std::optional<std::string> report = next.line();
  ASSERT_TRUE(report);
  EXPECT_EQ(parse_reported(*report),
            (LaunchHandOver{{ZARVI_SINGLE_INSTANCE_HELPER, "later.pdf"}, cwd.string()}));

  next.close_input();
  EXPECT_EQ(next.wait(), 0);
}

// --- one process playing both sides (flock locks belong to the open file, not the process) ----

class Received {
 public:
  PrimaryInstance::SecondLaunchHandler handler() {
    // Launches can arrive while the test thread is blocked in wait_for, so they come from another
    // thread and the list needs the lock.
    return [this](LaunchHandOver launch) {
      const std::lock_guard lock(mutex_);
      launches_.push_back(std::move(launch));
      arrived_.notify_all();
    };
  }
  // When patience runs out this returns what has arrived so far, so the caller's comparison fails
  // instead of hanging. More than `count` launches are returned too, which exposes unwanted ones.
  std::vector<LaunchHandOver> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, kPatience, [&] { return launches_.size() >= count; });
    return launches_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<LaunchHandOver> launches_;
};

// Connects to the socket as a raw peer, sends `bytes` and answers what came back before the end.
std::optional<std::string> send_raw(const fs::path& socket, const std::string& bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying at most one byte less than the zeroed array holds leaves the path terminated.
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    // Kept apart from an empty answer: a failed connection must not pass for a message that was
    // refused without a word.
    return std::nullopt;
  }
  (void)base::write_all(fd, bytes);
  ::shutdown(fd, SHUT_WR);
  // The write side is shut down by now, so a listener still waiting for the rest of a frame sees
  // its end, while the answer can still be read here.
  std::string answer;
  char chunk[64];
  ssize_t n = 0;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) answer.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  return answer;
}

class SingleInstanceChannel : public ::testing::Test {
 protected:
  Result<InstanceClaim> claim(std::vector<std::string> args) const {
    // "/work" need not exist; the tests treat it as plain text that must arrive unchanged.
    return claim_single_instance(folder_, {std::move(args), "/work"});
  }

  zarvi::testing::ScratchFolder scratch_;
  const fs::path folder_ = scratch_.path() / "app.zarvi.Desktop";
  const fs::path socket_ = folder_ / "instance.sock";
};

TEST_F(SingleInstanceChannel, LaunchesBeforeTheHandlerAreKeptInArrivalOrder) {
  auto first = claim({"zarvi"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(first->role, InstanceRole::Primary);
  // Both launches are confirmed while no handler is set, so a hand-over does not wait for one. The
  // list below then shows that neither was lost or reordered.
  for (const char* file : {"one.pdf", "two.pdf"}) {
    auto later = claim({"zarvi", file});
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ(later->role, InstanceRole::HandedOver);
  }
  Received received;
  first->primary->on_second_launch(received.handler());
  EXPECT_EQ(received.wait_for(2), (std::vector<LaunchHandOver>{{{"zarvi", "one.pdf"}, "/work"},
                                                               {{"zarvi", "two.pdf"}, "/work"}}));
}

TEST_F(SingleInstanceChannel, MalformedMessagesGetNoAnswerAndTheListenerGoesOn) {
  auto first = claim({"zarvi"});
  ASSERT_TRUE(first) << first.error();
  Received received;
  first->primary->on_second_launch(received.handler());

  // A body that would be accepted on its own, so that in the last two attempts the wrong length is
  // the only fault. One header announces size + 1 and an extra "x" fills it; the other announces
  // the full size but just 9 bytes follow.
  const std::string valid_body = *encode_hand_over({{"zarvi", "sneaky"}, "/"});
  const std::string attempts[] = {
      "",                                                  // connects and leaves
      base::frame_header(kHandOverFrameLimit + 1),         // over the limit
      base::frame_header(5) + "hello",                     // not a hand-over
      base::frame_header(static_cast<std::uint32_t>(valid_body.size()) + 1) + valid_body + "x",  // trailing byte
      base::frame_header(static_cast<std::uint32_t>(valid_body.size())) + valid_body.substr(0, 9),  // cut short
  };
  for (const std::string& bytes : attempts) {
    EXPECT_EQ(send_raw(socket_, bytes), "") << "no confirmation for a malformed message";
  }

  auto later = claim({"zarvi", "real.pdf"});
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(later->role, InstanceRole::HandedOver);
  // The list must hold real.pdf alone, so a malformed message that had reached the handler earlier
  // would show up here.
  EXPECT_EQ(received.wait_for(1), (std::vector<LaunchHandOver>{{{"zarvi", "real.pdf"}, "/work"}}));
}

TEST_F(SingleInstanceChannel, AnotherUsersHandOverIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto first = claim({"zarvi"});
  ASSERT_TRUE(first) << first.error();
  Received received;
  first->primary->on_second_launch(received.handler());

  // Open the way in on purpose, so that only the peer check stands between the other user and
  // the listener.
  ASSERT_EQ(::chmod(scratch_.path().c_str(), 0711), 0);
  // Execute permission lets the other user pass through the folders, and connecting also needs
  // write permission on the socket, which the next line gives.
  ASSERT_EQ(::chmod(folder_.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(socket_.c_str(), 0777), 0);
  const std::string body = *encode_hand_over({{"zarvi", "intruder.pdf"}, "/"});
  const std::string frame = base::frame_header(static_cast<std::uint32_t>(body.size())) + body;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);

  auto child = zarvi::testing::ChildProcess::fork_running([&] {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 10;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 11;
    // The listener may close first: a failed send is a refusal too.
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) return 0;
    char answer = 0;
    // A single byte back would mean the hand-over was confirmed. End of stream and a read error
    // both count as refusal.
    return ::read(fd, &answer, 1) == 1 ? 1 : 0;
  });
  ASSERT_TRUE(child.has_value()) << child.error();
  EXPECT_EQ(child->wait_exit(kPatience), 0) << "1: confirmed, 10: could not switch user, 11: could not connect";

  // A claim checks the folder's mode, so it has to be 0700 again before our own launch can go
  // through.
  ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);
  auto later = claim({"zarvi", "mine.pdf"});
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(received.wait_for(1), (std::vector<LaunchHandOver>{{{"zarvi", "mine.pdf"}, "/work"}}));
}

TEST_F(SingleInstanceChannel, ALaunchTheEndingInstanceDidNotConfirmMakesItsOwnWay) {
  // Plays a first instance by hand: holds the lock, takes the message, ends without confirming.
  ASSERT_TRUE(ensure_private_folder(folder_));
  // A flock belongs to the open file, so this one shuts out the claim below even though both run
  // in one process.
  const int lock = ::open((folder_ / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  std::optional<Result<InstanceClaim>> outcome;
  // The claim waits for a confirmation while this thread plays the first instance, so the two need
  // separate threads.
  std::thread launch([&] { outcome = claim({"zarvi", "late.pdf"}); });

  const int connection = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(connection, 0);
  // Taking the whole message before closing makes the launch fail at the confirmation, not at
  // sending. The lock is released last, so the launch may find it still held just after losing its
  // connection.
  ASSERT_TRUE(base::read_frame(connection, kHandOverFrameLimit));
  ::close(connection);
  ::close(listener);
  ::close(lock);
  launch.join();

  // Read after the join, so the other thread has finished writing it. The socket's file was never
  // removed, and the launch has to become first in spite of it.
  ASSERT_TRUE(*outcome) << outcome->error();
  EXPECT_EQ((*outcome)->role, InstanceRole::Primary);
}

TEST_F(SingleInstanceChannel, WhenTheFirstInstanceEndsTheNextClaimIsFirst) {
  auto first = claim({"zarvi"});
  ASSERT_TRUE(first) << first.error();
  // Ends the instance while the test process lives on, so the release must come from the object's
  // destruction and not from a process exit.
  first->primary.reset();
  EXPECT_FALSE(fs::exists(socket_));

  auto next = claim({"zarvi"});
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->role, InstanceRole::Primary);
}

TEST_F(SingleInstanceChannel, RefusesAFolderOthersCanEnter) {
  fs::create_directories(folder_);
  ::chmod(folder_.c_str(), 0755);
  const auto refused = claim({"zarvi"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), folder_.string() + " is open to other users (mode 0755)");
  // The refusal has to come before anything is created in the folder.
  EXPECT_FALSE(fs::exists(folder_ / "instance.lock"));
}

}  // namespace
}  // namespace zarvi::platform
