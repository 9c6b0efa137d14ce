// Export of the embedded tools: to a folder for `--export-root`, and to the versioned content root
// for the forward to the external command-line program.
#include "app/export_tools.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/known_folders.h"

namespace zarvi::app {

namespace {

namespace fs = std::filesystem;

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

Result<void> write_file(const fs::path& path, std::span<const std::uint8_t> content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create " + path.string() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return fail("cannot write " + path.string() + ": " + std::strerror(error));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail("cannot write " + path.string() + ": " + std::strerror(errno));
  return {};
}

bool has_marker(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / kCatalogMarker, ec);
}

}  // namespace

bool is_tool_asset_path(std::string_view key) {
  if (key.starts_with("/catalog/og/") || key.starts_with("/catalog/previews/")) return false;
  return key.starts_with("/tools/") || key.starts_with("/catalog/");
}

std::vector<std::string_view> collect_tool_entries(const context::AssetTable& table) {
  std::vector<std::string_view> keys;
  for (const context::AssetEntry entry : context::asset_entries(table)) {
    if (is_tool_asset_path(entry.key)) keys.push_back(entry.key);
  }
  return keys;
}

Result<WriteTotals> write_tool_entries(const context::AssetTable& table, const fs::path& target) {
  WriteTotals totals;
  for (const std::string_view key : collect_tool_entries(table)) {
    const std::string entry_key = context::asset_key_from_path(key);
    if (!context::asset_find(table, entry_key)) continue;  // no such entry: nothing to write
    const std::optional<context::AssetBytes> content = context::asset_get(table, entry_key);
    // The entry exists, so absent here means its stream is damaged: an export without that file
    // would look complete, so stop instead.
    if (!content) return fail("could not decode the embedded asset " + std::string(key));

    const fs::path path = target / key.substr(key.find_first_not_of('/'));
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail("cannot create " + path.parent_path().string() + ": " + ec.message());
    ZARVI_TRY(write_file(path, content->bytes()));
    totals.files += 1;
    totals.bytes += content->size();
  }
  return totals;
}

std::string written_line(const WriteTotals& totals, std::string_view folder) {
  char megabytes[64];
  std::snprintf(megabytes, sizeof megabytes, "%.1f", static_cast<double>(totals.bytes) / 1048576.0);
  return "\rzarvi: wrote " + std::to_string(totals.files) + " files (" + megabytes + " MB) to " +
         std::string(folder) + "\n";
}

int export_tools_to_folder(const context::AssetTable& table, std::string_view folder) {
  const Result<WriteTotals> totals = write_tool_entries(table, fs::path(folder));
  if (!totals) {
    write_stderr("zarvi: could not write to " + std::string(folder) + ": " + totals.error() + "\n");
    return 1;
  }
  write_stderr(written_line(*totals, folder));
  if (has_marker(fs::path(folder))) return 0;
  write_stderr("zarvi: catalog/tools/index.json is missing - this build embeds no catalog\n");
  return 1;
}

void export_bundled_tools_to(const context::Context& context, std::string_view folder) {
  const int code = export_tools_to_folder(*context.assets, folder);
  std::fflush(nullptr);
  std::exit(code);
}

Result<std::optional<fs::path>> place_content_root(const context::AssetTable& table, const fs::path& root) {
  if (has_marker(root)) return root;

  const fs::path parent = root.parent_path();
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return fail("cannot create " + parent.string() + ": " + ec.message());

  const fs::path staging = parent / (".staging-" + std::to_string(::getpid()));
  fs::remove_all(staging, ec);  // a leftover of an earlier process with our id
  fs::create_directory(staging, ec);
  if (ec) return fail("cannot create " + staging.string() + ": " + ec.message());

  if (const Result<WriteTotals> written = write_tool_entries(table, staging); !written) {
    fs::remove_all(staging, ec);
    return fail(written.error());
  }
  fs::rename(staging, root, ec);
  if (ec) {
    fs::remove_all(staging, ec);
    // Another process may have put the same version in place first: its root is as good.
    if (!has_marker(root)) return fail("could not put the exported content root in place at " + root.string());
  }
  if (has_marker(root)) return root;
  return std::optional<fs::path>();
}

std::optional<fs::path> export_bundled_tools(const context::Context& context, const platform::EnvironmentLookup& env) {
  const Result<fs::path> app_data = platform::roaming_app_data_dir(context.config.identifier, env);
  if (!app_data) return std::nullopt;
  const fs::path root = *app_data / "root" / context.config.version;
  Result<std::optional<fs::path>> placed = place_content_root(*context.assets, root);
  if (!placed) {
    write_stderr("zarvi: could not write the bundled tools to " + root.string() + ": " + placed.error() + "\n");
    return std::nullopt;
  }
  return *placed;
}

}  // namespace zarvi::app
