// Writing the embedded tools and tool catalog out as ordinary files: once into a folder named on
// the command line (`--export-root`), and once per application version into the shared content
// root "<app data>/root/<version>" that every forward to the external command-line program reuses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "context/asset_table.h"
#include "context/context.h"
#include "platform/environment.h"

namespace zarvi::context {

// Below a folder, the file whose presence makes that folder a complete export.
inline constexpr std::string_view kCatalogMarker = "catalog/tools/index.json";

// Keys under "/tools/" and "/catalog/", except "/catalog/og/" and "/catalog/previews/".
[[nodiscard]] bool is_tool_asset_path(std::string_view key);

// The keys of asset_entries that is_tool_asset_path accepts, in the catalog's order.
[[nodiscard]] std::vector<std::string_view> collect_tool_entries(const AssetTable& table);

struct WriteTotals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// Writes every tool asset below `target` (created with its parents as needed); existing files of
// the same names are overwritten, others left alone. Ends at the first folder, file or decoding
// failure; files written until then stay.
[[nodiscard]] Result<WriteTotals> write_tool_entries(const AssetTable& table,
                                                     const std::filesystem::path& target);

// "\rzarvi: wrote N files (X.Y MB) to <folder>\n", MB being bytes / 1,048,576 to one decimal.
[[nodiscard]] std::string written_line(const WriteTotals& totals, std::string_view folder);

// `--export-root <folder>`: writes, reports on standard error and gives the exit code (0, or 1
// after a write failure or when the catalog carries no "catalog/tools/index.json").
[[nodiscard]] int export_tools_to_folder(const AssetTable& table, std::string_view folder);

// The command-line mode: export_tools_to_folder, then the process ends with its code.
[[noreturn]] void export_bundled_tools_to(const Context& context, std::string_view folder);

// Makes sure "<roaming app data>/root/<version>" holds a complete export and gives its path; gives
// nothing when the application-data folder is unknown (silently) or the export failed (after
// "zarvi: could not write the bundled tools to <root>: <error>" on standard error).
[[nodiscard]] std::optional<std::filesystem::path> export_bundled_tools(
    const Context& context, const platform::EnvironmentLookup& env = platform::user_folders_environment());

// The staging and rename steps of export_bundled_tools for a given root, without messages:
// the root when it holds the marker afterwards, nothing for a catalog without the marker.
[[nodiscard]] Result<std::optional<std::filesystem::path>> place_content_root(
    const AssetTable& table, const std::filesystem::path& root);

}  // namespace zarvi::context
