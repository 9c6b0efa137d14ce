// Export of the embedded tools: to a folder for `--export-root`, and to the versioned content root
// for the forward to the external command-line program.
#include "context/export_tools.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file_write.h"
#include "platform/known_folders.h"

namespace zarvi::context {

namespace {

namespace fs = std::filesystem;

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

Result<void> write_file(const fs::path& path, std::span<const std::uint8_t> content) {
  const Result<void> written = base::write_whole_file(
      path.string(), std::string_view(reinterpret_cast<const char*>(content.data()), content.size()), 0644);
  if (!written) return fail("cannot write " + path.string() + ": " + written.error());
  return {};
}

Result<void> write_entry(const AssetTable& table, std::string_view key, const fs::path& target, WriteTotals& totals) {
  const std::string entry_key = asset_key_from_path(key);
  if (!asset_find(table, entry_key)) return {};  // no such entry: nothing to write
  const std::optional<AssetBytes> content = asset_get(table, entry_key);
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

std::vector<std::string_view> collect_tool_entries(const AssetTable& table) {
  std::vector<std::string_view> keys;
  for (const AssetEntry entry : asset_entries(table)) {
    if (is_tool_asset_path(entry.key)) keys.push_back(entry.key);
  }
  return keys;
}

Result<WriteTotals> write_tool_entries(const AssetTable& table, const fs::path& target) {
  // The marker says "complete": it goes before anything else is touched and comes back last, so
  // a write that fails or is cut short never leaves a folder that looks like a finished export.
  const fs::path marker = target / kCatalogMarker;
  std::error_code ec;
  fs::remove(marker, ec);
  if (ec) return fail("cannot remove " + marker.string() + ": " + ec.message());

  const std::string marker_key = "/" + std::string(kCatalogMarker);
  WriteTotals totals;
  bool has_marker_entry = false;
  for (const std::string_view key : collect_tool_entries(table)) {
    if (key == marker_key) {
      has_marker_entry = true;
      continue;
    }
    ZARVI_TRY(write_entry(table, key, target, totals));
  }
  if (has_marker_entry) ZARVI_TRY(write_entry(table, marker_key, target, totals));
  return totals;
}

std::string written_line(const WriteTotals& totals, std::string_view folder) {
  char megabytes[64];
  std::snprintf(megabytes, sizeof megabytes, "%.1f", static_cast<double>(totals.bytes) / 1048576.0);
  return "\rzarvi: wrote " + std::to_string(totals.files) + " files (" + megabytes + " MB) to " +
         std::string(folder) + "\n";
}

int export_tools_to_folder(const AssetTable& table, std::string_view folder) {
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

void export_bundled_tools_to(const Context& context, std::string_view folder) {
  const int code = export_tools_to_folder(*context.assets, folder);
  std::fflush(nullptr);
  std::exit(code);
}

Result<std::optional<fs::path>> place_content_root(const AssetTable& table, const fs::path& root) {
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

std::optional<fs::path> export_bundled_tools(const Context& context, const platform::EnvironmentLookup& env) {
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

}  // namespace zarvi::context
