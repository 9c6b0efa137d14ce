#include "automation/render/endpoint_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "base/file_read.h"
#include "platform/atomic_file.h"

namespace zarvi::automation::render {

namespace {

namespace fs = std::filesystem;

// Far above any real discovery file; a bigger one is not ours.
constexpr std::uint64_t kMaxEndpointFileSize = 64 * 1024;

std::string errno_text() { return std::strerror(errno); }

// Creates every missing folder of `folder` with mode 0700; folders that exist keep their mode.
Result<void> create_private_folders(const fs::path& folder) {
  fs::path prefix;
  for (const fs::path& part : folder) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) == 0) {
      // The umask may have taken bits away; the folder is ours to set exactly.
      if (::chmod(prefix.c_str(), 0700) != 0) return fail(errno_text());
      continue;
    }
    if (errno != EEXIST) return fail(errno_text());
    struct stat info {};
    if (::stat(prefix.c_str(), &info) != 0) return fail(errno_text());
    if (!S_ISDIR(info.st_mode)) return fail(std::strerror(ENOTDIR));
  }
  return {};
}

}  // namespace

Result<std::string> endpoint_json(std::uint32_t pid, std::uint16_t port, std::string_view token,
                                  std::string_view version) {
  // A key-ordered object: pid, port, token, version whatever the order they are set in.
  nlohmann::json file = nlohmann::json::object();
  file["pid"] = pid;
  file["port"] = port;
  file["token"] = std::string(token);
  file["version"] = std::string(version);
  try {
    return file.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
}

Result<fs::path> endpoint_path(const Result<fs::path>& app_data_dir) {
  if (!app_data_dir) return fail("no app data directory: " + app_data_dir.error());
  return *app_data_dir / kEndpointFileName;
}

Result<void> write_endpoint_file(const fs::path& path, std::uint16_t port, std::string_view token,
                                 std::string_view version) {
  const fs::path folder = path.parent_path();
  if (!folder.empty()) {
    if (auto created = create_private_folders(folder); !created) {
      return fail("could not create " + folder.string() + ": " + created.error());
    }
  }
  auto text = endpoint_json(static_cast<std::uint32_t>(::getpid()), port, token, version);
  if (!text) return fail("could not encode " + path.string() + ": " + text.error());
  if (auto written = platform::replace_file_atomically(path, *text, 0600, platform::ExistingMode::Replace); !written) {
    return fail("could not write " + path.string() + ": " + written.error());
  }
  return {};
}

bool remove_endpoint_file_if_ours(const fs::path& path, std::uint32_t pid, std::string_view token) {
  // Read at exit: a FIFO or a device put in the file's place must not hold the exit.
  const auto text =
      base::read_whole_file(path.native(), {.limit = kMaxEndpointFileSize});
  if (!text) return false;

  const nlohmann::json file = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!file.is_object()) return false;
  const auto found_pid = file.find("pid");
  const auto found_token = file.find("token");
  if (found_pid == file.end() || !found_pid->is_number_unsigned() ||
      found_pid->get<std::uint64_t>() != pid) {
    return false;
  }
  if (found_token == file.end() || !found_token->is_string() ||
      found_token->get_ref<const std::string&>() != token) {
    return false;
  }
  // NOTE: a server that renames its file into place between this check and the unlink loses its
  // file; the window is a few system calls wide and no worse than the file left behind otherwise.
  return ::unlink(path.c_str()) == 0;
}

}  // namespace zarvi::automation::render
