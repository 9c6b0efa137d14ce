/*
 * Decides a command call from the access table: the key is looked up by its exact name, then the
 * grants under it are tried. check() routes the program's own commands from local pages without a
 * lookup while own_commands is Off; other calls go through granted(), where a denied key beats
 * every grant and one matching grant is enough.
 */
#include "context/access_authority.h"

#include <algorithm>

namespace zarvi::context {

namespace {

constexpr std::string_view kFrameworkPrefix = "plugin:";

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](const GlobPattern& p) { return p.matches(label); });
}

bool context_matches(const ExecutionContext& context, const CommandCall& call) {
  if (context.kind != call.page) return false;
  if (context.kind == PageKind::Local) return true;
  // A remote grant without a URL pattern matches no page.
  return context.remote_url && context.remote_url->matches(call.page_url);
}

}  // namespace

std::optional<FrameworkCommand> split_framework_command(std::string_view name) {
  if (!name.starts_with(kFrameworkPrefix)) return std::nullopt;
  const std::string_view rest = name.substr(kFrameworkPrefix.size());
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  // "plugin:a|b|c" gives "a" and "b|c"; both views point into `name`, which must outlive them.
  return FrameworkCommand{.plugin = rest.substr(0, bar), .command = rest.substr(bar + 1)};
}

bool AccessAuthority::granted(std::string_view key, const CommandCall& call) const {
  if (table_.denied.contains(key)) return false;
  const auto it = table_.allowed.find(key);
  if (it == table_.allowed.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&call](const CommandGrant& grant) {
    // Either list suffices, and an empty one matches nothing: a grant with only window patterns
    // covers every webview label in those windows.
    return context_matches(grant.context, call) &&
           (any_matches(grant.webviews, call.webview_label) ||
            any_matches(grant.windows, call.window_label));
  });
}

Result<CommandRoute> AccessAuthority::check(const CommandCall& call) const {
  // The prefix alone decides, so "plugin:fs" without a bar still needs a grant.
  const bool framework = call.name.starts_with(kFrameworkPrefix);
  if (!framework && call.page == PageKind::Local && table_.own_commands == OwnCommandCheck::Off) {
    return CommandRoute::Own;
  }
  if (!granted(call.name, call)) {
    return fail("Command " + std::string(call.name) + " not allowed by ACL");
  }
  return framework ? CommandRoute::Framework : CommandRoute::Own;
}

ScopeLists AccessAuthority::global_scope(std::string_view plugin) const {
  const auto it = table_.global_scopes.find(plugin);
  return it == table_.global_scopes.end() ? ScopeLists{} : it->second;
}

}  // namespace zarvi::context
