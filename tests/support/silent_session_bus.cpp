/*
 * Hands out a bus address whose socket path is at first a symbolic link to the real bus and, after
 * go_silent(), a listening socket on which nothing is accepted. The address stays the same while
 * what it leads to changes. The scratch folder that holds the path lives as long as the object.
 */
#include "support/silent_session_bus.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarvi::testing {

Result<SilentSessionBus> SilentSessionBus::start(const std::string& real_address) {
  constexpr std::string_view kPrefix = "unix:path=";
  if (!real_address.starts_with(kPrefix)) return fail("not a unix:path address: " + real_address);
  // What follows a comma is cut off: in "unix:path=/tmp/b,guid=1" the comma is at 16, so 16 - 10 =
  // 6 characters, "/tmp/b", are kept. Without a comma the count is huge and substr stops at the
  // end.
  const std::string real_path = real_address.substr(kPrefix.size(), real_address.find(',') - kPrefix.size());
  auto folder = std::make_unique<ScratchFolder>("silent-bus");
  std::string path = (folder->path() / "bus").string();
  if (::symlink(real_path.c_str(), path.c_str()) != 0) return fail("symlink " + path + ": " + std::strerror(errno));
  return SilentSessionBus(std::move(folder), std::move(path));
}

Result<void> SilentSessionBus::go_silent() {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  // sun_path has to hold the closing NUL as well, hence >= here and + 1 in the copy.
  if (path_.size() >= sizeof(where.sun_path)) return fail("socket path too long: " + path_);
  std::memcpy(where.sun_path, path_.c_str(), path_.size() + 1);
  base::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return fail(std::string("socket: ") + std::strerror(errno));
  // The link has to go first, because bind fails on a name that exists. Unlinking removes only the
  // link, not the real bus's socket.
  if (::unlink(path_.c_str()) != 0 ||
      ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&where), sizeof(where)) != 0 ||
      ::listen(socket.get(), 16) != 0) {
    return fail("bind " + path_ + ": " + std::strerror(errno));
  }
  silent_ = std::move(socket);
  return {};
}

}  // namespace zarvi::testing
