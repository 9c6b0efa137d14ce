// One running graphical instance per user. The first launch takes an exclusive flock on a lock
// file and listens on a Unix socket beside it, both in a folder only this user can enter; a later
// launch finds the lock taken, connects, hands its arguments and working folder over and ends.
// The kernel drops the lock with its holder, so after a crash (even kill -9) the socket file is
// merely stale and the next launch becomes the first instance.
//
//   auto claim = claim_single_instance(ZARVI_TRY(single_instance_folder(id)), current_launch(argc, argv));
//   if (claim && claim->role == InstanceRole::HandedOver) return 0;
//   ... claim->primary->on_second_launch([&](LaunchHandOver l) { post to the main thread });
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"
#include "platform/environment.h"
#include "platform/single_instance_message.h"

namespace zarvi::platform {

// $XDG_RUNTIME_DIR/<identifier>; without an absolute XDG_RUNTIME_DIR, <tmp>/<identifier>-<uid>
// where <tmp> is an absolute $TMPDIR, else /tmp.
[[nodiscard]] std::filesystem::path single_instance_folder(
    std::string_view identifier, const EnvironmentLookup& env = process_environment());

// The first instance's side: holds the lock and the listening socket for as long as it lives.
class PrimaryInstance {
 public:
  using SecondLaunchHandler = std::function<void(LaunchHandOver)>;

  PrimaryInstance(const PrimaryInstance&) = delete;
  PrimaryInstance& operator=(const PrimaryInstance&) = delete;

  // Stops listening, removes the socket and releases the lock; once it returns, the handler is
  // not running and will not be called again. The handler runs under the instance's lock: it
  // must neither destroy this object nor call on_second_launch (post to the main thread instead).
  ~PrimaryInstance();

  // Installs the handler of second launches. It runs on the listener thread, one launch at a
  // time; launches that arrived before it was installed (a few at most, while the program
  // starts) are handed to it first, in arrival order, from within this call.
  void on_second_launch(SecondLaunchHandler handler);

  // What the listener thread shares with this object (defined beside the implementation).
  struct Shared;

 private:
  friend struct PrimaryInstanceFactory;
  PrimaryInstance(base::UniqueFd lock, std::filesystem::path socket_path, std::shared_ptr<Shared> shared);

  base::UniqueFd lock_;
  std::filesystem::path socket_path_;
  std::shared_ptr<Shared> shared_;
};

enum class InstanceRole { Primary, HandedOver };

struct InstanceClaim {
  InstanceRole role;
  // Set when role is Primary; keep it for the life of the program.
  std::unique_ptr<PrimaryInstance> primary;
};

// Becomes the first instance (folder checked or created by ensure_private_folder, lock taken,
// socket listening) or hands `launch` to the running one and answers HandedOver once that
// instance confirmed it; the caller then exits 0. While the running instance is still starting
// (lock taken, socket not yet there) it waits a few seconds for it; a lock released meanwhile
// makes this process the first instance. Errors say what failed; the caller may then run
// without the single-instance channel.
[[nodiscard]] Result<InstanceClaim> claim_single_instance(const std::filesystem::path& folder,
                                                          const LaunchHandOver& launch);

}  // namespace zarvi::platform
