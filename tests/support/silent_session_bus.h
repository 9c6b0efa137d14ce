// A D-Bus session-bus address that leads to a real bus until the test makes it go silent: from
// then on, new connections wait in the backlog of a socket that never answers (a bus that hangs),
// while the connections made before stay on the real bus. Give the program under test
// DBUS_SESSION_BUS_ADDRESS=`address()`; close() resets every connection that waits.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "base/unique_fd.h"
#include "support/scratch_folder.h"

namespace zarvi::testing {

class SilentSessionBus {
 public:
  // `real_address` is a "unix:path=…" address, as a private session bus prints it.
  [[nodiscard]] static Result<SilentSessionBus> start(const std::string& real_address);

  [[nodiscard]] const std::string& address() const noexcept { return address_; }
  [[nodiscard]] Result<void> go_silent();
  void close() { silent_.reset(); }

 private:
  SilentSessionBus(std::unique_ptr<ScratchFolder> folder, std::string path)
      : folder_(std::move(folder)), path_(std::move(path)), address_("unix:path=" + path_) {}

  std::unique_ptr<ScratchFolder> folder_;
  std::string path_;
  std::string address_;
  base::UniqueFd silent_;
};

}  // namespace zarvi::testing
