#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/frames.h"
#include "base/named_thread.h"
#include "base/poisonable.h"
#include "platform/private_folder.h"

namespace zarvi::platform {

using base::UniqueFd;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kLockFileName = "instance.lock";
constexpr std::string_view kSocketFileName = "instance.sock";

// A peer that stalls mid-message must not hold the listener (or a second launch) for long.
constexpr auto kPeerTimeout = 5s;
// How long a second launch waits for a first instance that holds the lock but is not listening yet.
constexpr auto kStartupWait = 10s;
// Launches kept while the program has not installed its handler yet.
constexpr std::size_t kMaxPendingLaunches = 64;

std::string errno_text(int error) { return std::strerror(error); }

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof(address.sun_path)) {
    return fail("the socket path " + text + " is too long for a Unix socket");
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

void set_timeouts(int fd) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kPeerTimeout).count();
  const timeval timeout{.tv_sec = static_cast<time_t>(seconds), .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// The other end runs as this process's effective user (SO_PEERCRED: its credentials at connect
// or listen time).
bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return size == sizeof credentials && credentials.uid == ::geteuid();
}

// --- the first instance ----------------------------------------------------------------------

struct Delivery {
  bool stopped = false;
  PrimaryInstance::SecondLaunchHandler handler;
  std::vector<LaunchHandOver> pending;
};

constexpr std::string_view kDeliveryPoisoned = "single-instance delivery poisoned";

}  // namespace

struct PrimaryInstance::Shared {
  explicit Shared(UniqueFd fd) : listen_fd(std::move(fd)) {}
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  // Closed only when both the listener thread and the PrimaryInstance let go of it, so that a
  // shutdown() from the destructor can never reach a descriptor number that was reused.
  const UniqueFd listen_fd;
  base::Poisonable<Delivery> delivery;
};

namespace {

void deliver(PrimaryInstance::Shared& shared, LaunchHandOver launch) {
  auto delivery = shared.delivery.lock(kDeliveryPoisoned);
  if (!delivery) return;
  auto& state = **delivery;
  if (state.stopped) return;
  // NOTE: the handler runs under the lock, so the destructor cannot return while it runs.
  if (state.handler) {
    state.handler(std::move(launch));
  } else if (state.pending.size() < kMaxPendingLaunches) {
    state.pending.push_back(std::move(launch));
  }
}

// The launch a connection hands over, confirmed to the sender; nothing for anything else.
std::optional<LaunchHandOver> receive_launch(const UniqueFd& connection) {
  set_timeouts(connection.get());
  if (!peer_is_same_user(connection.get())) return std::nullopt;
  auto body = base::read_frame(connection.get(), kHandOverFrameLimit);
  if (!body) return std::nullopt;
  auto launch = decode_hand_over(*body);
  if (!launch) return std::nullopt;
  if (!base::write_all(connection.get(), std::string_view(&kHandOverAccepted, 1))) return std::nullopt;
  return std::move(*launch);
}

bool stopped(PrimaryInstance::Shared& shared) {
  auto delivery = shared.delivery.lock(kDeliveryPoisoned);
  return !delivery || (*delivery)->stopped;
}

void listen_loop(const std::shared_ptr<PrimaryInstance::Shared>& shared) {
  for (;;) {
    const int fd = ::accept4(shared->listen_fd.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      // The connection is closed before the handler runs: the sender may end at once.
      std::optional<LaunchHandOver> launch = receive_launch(UniqueFd(fd));
      if (launch) deliver(*shared, std::move(*launch));
      continue;
    }
    const int error = errno;
    if (error == EINTR || error == ECONNABORTED) continue;
    if (stopped(*shared)) return;
    if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
      std::this_thread::sleep_for(100ms);
      continue;
    }
    return;
  }
}

Result<UniqueFd> listen_on(const fs::path& socket_path) {
  const sockaddr_un address = ZARVI_TRY(socket_address(socket_path));
  // Only the lock holder gets here, so whatever is at the path is a stale socket of an earlier
  // first instance that did not end cleanly.
  if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT) {
    return fail("could not remove the stale socket " + socket_path.string() + ": " + errno_text(errno));
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return fail("could not create the instance socket: " + errno_text(errno));
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return fail("could not bind " + socket_path.string() + ": " + errno_text(errno));
  }
  if (::listen(fd.get(), SOMAXCONN) != 0) {
    return fail("could not listen on " + socket_path.string() + ": " + errno_text(errno));
  }
  return fd;
}

// --- a later launch ----------------------------------------------------------------------------

enum class HandOverOutcome { Accepted, NotListening };

// A first instance that went away: its connection was reset or closed without a confirmation.
bool peer_went_away(int error) { return error == EPIPE || error == ECONNRESET; }

// NotListening: no first instance took the launch, so trying again is safe (it confirms before it
// acts on a launch, so no confirmation means the launch was not acted on). An error: something
// else went wrong, and the launch is not sent again.
Result<HandOverOutcome> hand_over(const fs::path& socket_path, std::string_view body) {
  const sockaddr_un address = ZARVI_TRY(socket_address(socket_path));
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return fail("could not create a socket: " + errno_text(errno));
  set_timeouts(fd.get());
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ECONNREFUSED || error == EAGAIN || error == EINTR) {
      return HandOverOutcome::NotListening;
    }
    return fail("could not reach the running instance: " + errno_text(error));
  }
  if (!peer_is_same_user(fd.get())) return fail("the instance socket belongs to another user");
  const std::string frame = base::frame_header(static_cast<std::uint32_t>(body.size())) + std::string(body);
  for (std::string_view rest = frame; !rest.empty();) {
    const ssize_t n = ::send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      if (peer_went_away(error)) return HandOverOutcome::NotListening;
      return fail("could not hand the launch over: " + errno_text(error));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  char answer = 0;
  for (;;) {
    const ssize_t n = ::recv(fd.get(), &answer, 1, 0);
    if (n == 1) break;
    if (n == 0) return HandOverOutcome::NotListening;
    const int error = errno;
    if (error == EINTR) continue;
    if (peer_went_away(error)) return HandOverOutcome::NotListening;
    return fail("the running instance did not confirm the launch: " + errno_text(error));
  }
  if (answer != kHandOverAccepted) return fail("the running instance refused the launch");
  return HandOverOutcome::Accepted;
}

}  // namespace

struct PrimaryInstanceFactory {
  static Result<std::unique_ptr<PrimaryInstance>> create(UniqueFd lock, const fs::path& socket_path) {
    UniqueFd listener = ZARVI_TRY(listen_on(socket_path));
    auto shared = std::make_shared<PrimaryInstance::Shared>(std::move(listener));
    if (auto started = base::start_named_thread("zarvi-instance", [shared] { listen_loop(shared); }); !started) {
      ::unlink(socket_path.c_str());
      return fail("could not start the instance listener: " + started.error());
    }
    return std::unique_ptr<PrimaryInstance>(
        new PrimaryInstance(std::move(lock), socket_path, std::move(shared)));
  }
};

PrimaryInstance::PrimaryInstance(UniqueFd lock, fs::path socket_path, std::shared_ptr<Shared> shared)
    : lock_(std::move(lock)), socket_path_(std::move(socket_path)), shared_(std::move(shared)) {}

PrimaryInstance::~PrimaryInstance() {
  {
    auto delivery = shared_->delivery.lock_ignoring_poison();
    delivery->stopped = true;
    delivery->handler = nullptr;
    delivery->pending.clear();
  }
  ::shutdown(shared_->listen_fd.get(), SHUT_RDWR);
  // Removed while the lock is still held: the next first instance binds its own.
  ::unlink(socket_path_.c_str());
  lock_.reset();
}

void PrimaryInstance::on_second_launch(SecondLaunchHandler handler) {
  auto delivery = shared_->delivery.lock(kDeliveryPoisoned);
  if (!delivery) return;
  auto& state = **delivery;
  if (state.stopped) return;
  state.handler = std::move(handler);
  std::vector<LaunchHandOver> pending = std::exchange(state.pending, {});
  if (!state.handler) return;
  for (LaunchHandOver& launch : pending) state.handler(std::move(launch));
}

fs::path single_instance_folder(std::string_view identifier, const EnvironmentLookup& env) {
  const auto absolute = [&](std::string_view name) -> std::optional<std::string> {
    std::optional<std::string> value = env(name);
    if (!value || !value->starts_with('/')) return std::nullopt;
    return value;
  };
  if (auto runtime = absolute("XDG_RUNTIME_DIR")) return fs::path(*runtime) / identifier;
  const fs::path temporary = absolute("TMPDIR").value_or("/tmp");
  return temporary / (std::string(identifier) + "-" + std::to_string(::geteuid()));
}

Result<InstanceClaim> claim_single_instance(const fs::path& folder, const LaunchHandOver& launch) {
  const std::string body = ZARVI_TRY(encode_hand_over(launch));
  ZARVI_TRY(ensure_private_folder(folder));
  const fs::path lock_path = folder / kLockFileName;
  const fs::path socket_path = folder / kSocketFileName;
  ZARVI_TRY(socket_address(socket_path));

  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return fail("could not open " + lock_path.string() + ": " + errno_text(errno));

  const auto deadline = std::chrono::steady_clock::now() + kStartupWait;
  auto pause = 10ms;
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto primary = ZARVI_TRY(PrimaryInstanceFactory::create(std::move(lock), socket_path));
      return InstanceClaim{.role = InstanceRole::Primary, .primary = std::move(primary)};
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return fail("could not lock " + lock_path.string() + ": " + errno_text(errno));
    }
    if (ZARVI_TRY(hand_over(socket_path, body)) == HandOverOutcome::Accepted) {
      return InstanceClaim{.role = InstanceRole::HandedOver, .primary = nullptr};
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return fail("the running instance does not answer on " + socket_path.string());
    }
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::milliseconds>(pause * 2, 200ms);
  }
}

}  // namespace zarvi::platform
