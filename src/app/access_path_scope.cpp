/*
 * Turns a path into a resolved one inside a file-system scope, or into a refusal whose kind
 * separates malformed input from denied access.
 */
#include "app/access_path_scope.h"

#include <utility>

#include "context/access_path.h"

namespace zarvi::app {

using shell::plugins::PathRefusal;

std::expected<std::filesystem::path, PathRefusal> AccessPathScope::resolve(std::string_view path) const {
  if (Result<void> traversal = context::reject_parent_traversal(path); !traversal) {
    return std::unexpected(PathRefusal{.kind = PathRefusal::Kind::BadArgument, .message = std::move(traversal).error()});
  }
  // Made on each call, after the traversal check; failing to make it refuses the path.
  Result<context::FsScope> scope = make_scope_();
  if (!scope) return std::unexpected(PathRefusal{.kind = PathRefusal::Kind::Forbidden, .message = std::move(scope).error()});
  Result<std::filesystem::path> resolved = scope->resolve(path);
  if (!resolved) {
    return std::unexpected(PathRefusal{.kind = PathRefusal::Kind::Forbidden, .message = std::move(resolved).error()});
  }
  return std::move(*resolved);
}

}  // namespace zarvi::app
