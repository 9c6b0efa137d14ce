#include "platform/known_folders.h"

#include <optional>
#include <string>
#include <utility>

#include "base/file_read.h"
#include "platform/xdg_user_dirs.h"

namespace zarvi::platform {

namespace {

namespace fs = std::filesystem;

// Only absolute values count: a relative one would put the user's files wherever the program
// happens to be started.
std::optional<fs::path> absolute_folder(const EnvironmentLookup& env, std::string_view name) {
  std::optional<std::string> value = env(name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return fs::path(*value);
}

Result<fs::path> base_directory(const EnvironmentLookup& env, std::string_view variable,
                                std::string_view below_home) {
  if (auto folder = absolute_folder(env, variable)) return *folder;
  if (auto home = absolute_folder(env, "HOME")) return *home / below_home;
  return fail("neither " + std::string(variable) + " nor HOME is set");
}

// A file that cannot be read, a FIFO or a device included, is as good as none: the folders are
// looked up at start, which must not wait on it.
std::optional<std::string> read_file(const fs::path& path) {
  auto text = base::read_whole_file(path.native());
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

Result<fs::path> data_home(const EnvironmentLookup& env) {
  return base_directory(env, "XDG_DATA_HOME", ".local/share");
}

Result<fs::path> config_home(const EnvironmentLookup& env) {
  return base_directory(env, "XDG_CONFIG_HOME", ".config");
}

Result<fs::path> roaming_app_data_dir(std::string_view identifier, const EnvironmentLookup& env) {
  return ZARVI_TRY(data_home(env)) / identifier;
}

Result<fs::path> local_app_data_dir(std::string_view identifier, const EnvironmentLookup& env) {
  return ZARVI_TRY(data_home(env)) / identifier;
}

Result<fs::path> app_config_dir(std::string_view identifier, const EnvironmentLookup& env) {
  return ZARVI_TRY(config_home(env)) / identifier;
}

// Read here rather than through GLib's g_get_user_special_dir: GLib caches the file, the home and
// the config home for the life of the process, so a changed environment or a file written later
// would go unseen.
Result<fs::path> downloads_dir(const EnvironmentLookup& env) {
  const std::optional<fs::path> home = absolute_folder(env, "HOME");
  if (Result<fs::path> config = config_home(env)) {
    if (std::optional<std::string> content = read_file(*config / "user-dirs.dirs")) {
      if (auto folder = find_xdg_user_dir(*content, "DOWNLOAD", home)) return *folder;
    }
  }
  if (home) return *home / "Downloads";
  return fail("neither XDG_DOWNLOAD_DIR nor HOME is set");
}

}  // namespace zarvi::platform
