// The run-time form of the access table: decides, for every command call a page makes and before
// the command runs, whether it is an allowed framework command, one of the program's own commands
// (for the program's dispatcher, which checks the window itself), or refused. Immutable once built,
// so any thread may check calls without a lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "context/access_table.h"

namespace zarvi::context {

// One command call as the shell received it.
struct CommandCall {
  std::string_view name = {};  // as called: "plugin:fs|read_file" or "desktop_poll_events"
  std::string_view window_label = {};
  std::string_view webview_label = {};
  PageKind page = PageKind::Local;
  std::string_view page_url = {};  // the calling page's URL; read for PageKind::Remote only
};

enum class CommandRoute {
  Framework,  // a granted "plugin:<plugin>|<command>": the shell runs it (or answers "not found")
  Own,        // one of the program's own commands: hand it to the program's dispatcher
};

class AccessAuthority {
 public:
  explicit AccessAuthority(AccessTable table) : table_(std::move(table)) {}

  // Refusals carry the page's message: "Command <name> not allowed by ACL".
  [[nodiscard]] Result<CommandRoute> check(const CommandCall& call) const;

  // The scope lists a plugin's commands are confined by (empty lists when it has none).
  [[nodiscard]] ScopeLists global_scope(std::string_view plugin) const;

  [[nodiscard]] const AccessTable& table() const { return table_; }

 private:
  [[nodiscard]] bool granted(std::string_view key, const CommandCall& call) const;

  AccessTable table_;
};

// A framework command name split at its first "|": "plugin:fs|read_file" → {"fs", "read_file"}.
struct FrameworkCommand {
  std::string_view plugin;
  std::string_view command;
};
// Empty for a name that is not a framework command ("plugin:" prefix and a "|" after it).
[[nodiscard]] std::optional<FrameworkCommand> split_framework_command(std::string_view name);

}  // namespace zarvi::context
