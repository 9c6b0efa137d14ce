// The access table: which framework commands ("plugin:<name>|<command>") the page may call, from
// which windows and pages, and the scopes the plugins read. Constant data of the program, built
// once per process while the context is made; nothing of it is read from a file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/access_glob.h"

namespace zarvi::context {

// The application's own pages (served from the embedded assets) or any other page.
enum class PageKind { Local, Remote };

struct ExecutionContext {
  PageKind kind = PageKind::Local;
  // Remote grants only: the URL of the calling page must match.
  std::optional<GlobPattern> remote_url = std::nullopt;
};

struct CommandGrant {
  std::optional<std::uint64_t> scope_id = std::nullopt;  // key into AccessTable::command_scopes
  std::vector<GlobPattern> windows = {};   // matched against the calling window's label
  std::vector<GlobPattern> webviews = {};  // matched against the calling webview's label
  ExecutionContext context = {};
};

// Scope values are JSON-like; the file-system plugin reads each as {"path": "<pattern>"}.
struct ScopeLists {
  std::vector<nlohmann::json> allow = {};
  std::vector<nlohmann::json> deny = {};
};

// Keys compare byte by byte (std::string's ordering), so "plugin:fs|Exists" is another key.
using CommandGrants = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// When on, the program's own commands are looked up in the table too; when off they go straight
// to the program's dispatcher from the application's own pages.
enum class OwnCommandCheck { Off, On };

struct AccessTable {
  CommandGrants allowed;
  CommandGrants denied;
  std::map<std::uint64_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists, std::less<>> global_scopes;  // by plugin name
  OwnCommandCheck own_commands = OwnCommandCheck::Off;
};

// The program's table: 125 framework commands, each granted once to the local pages of the window
// "main"; nothing denied; no command scopes; the "fs" plugin confined to "saved-state" and
// "pack-store" in the application-data folder and "Zarvi" under Downloads. A window pattern that
// does not compile is a programming error and ends the process (exit code 101).
[[nodiscard]] AccessTable build_access_table();

}  // namespace zarvi::context
