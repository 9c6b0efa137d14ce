// A D-Bus session bus of the test's own (`dbus-daemon --session`), so that services a test plays
// (a status-notifier watcher, a file manager) never meet the desktop's. Give the program under test
// DBUS_SESSION_BUS_ADDRESS=`address()`. The daemon ends with the object.
#pragma once

#include <string>

#include "base/result.h"
#include "support/child_process.h"

namespace zarvi::testing {

class PrivateSessionBus {
 public:
  [[nodiscard]] static Result<PrivateSessionBus> start();

  [[nodiscard]] const std::string& address() const noexcept { return address_; }

 private:
  PrivateSessionBus(ChildProcess daemon, std::string address)
      : daemon_(std::move(daemon)), address_(std::move(address)) {}

  ChildProcess daemon_;
  std::string address_;
};

}  // namespace zarvi::testing
