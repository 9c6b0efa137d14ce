// The discovery file "render.json": how local programs learn the render server's port and token.
// It holds a secret, so it is written whole or not at all, readable only by its owner, into a
// folder that is private when we create it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::automation::render {

inline constexpr std::string_view kEndpointFileName = "render.json";

// The file's exact text: members pid, port, token, version, each on its own line indented by two
// spaces, and no line feed after the closing brace.
[[nodiscard]] Result<std::string> endpoint_json(std::uint32_t pid, std::uint16_t port,
                                                std::string_view token,
                                                std::string_view version);

// <application-data folder>/render.json; "no app data directory: {e}" without the folder.
[[nodiscard]] Result<std::filesystem::path> endpoint_path(
    const Result<std::filesystem::path>& app_data_dir);

// Writes the file for this process: missing folders are created 0700, the text goes to a
// temporary file created 0600 beside it, which then replaces "render.json" in one rename.
// Errors: "could not create {folder}: {e}", "could not encode {path}: {e}", "could not write {path}: {e}".
[[nodiscard]] Result<void> write_endpoint_file(const std::filesystem::path& path,
                                               std::uint16_t port, std::string_view token,
                                               std::string_view version);

// Removes the file only while it names the server with `pid` and `token`, so that one server
// never deletes the file of another that started later. True when it removed it; every failure
// leaves the file and is not reported.
bool remove_endpoint_file_if_ours(const std::filesystem::path& path, std::uint32_t pid,
                                  std::string_view token);

}  // namespace zarvi::automation::render
