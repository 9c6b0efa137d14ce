// The access table's "fs" scope as the shell's path scope: a ".." component is refused as an
// error of the argument, a path the scope does not cover as "forbidden path: …".
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "context/access_fs_scope.h"
#include "shell/plugins/path_scope.h"

namespace zarvi::app {

class AccessPathScope final : public shell::plugins::PathScope {
 public:
  // Makes the scope at each check, so that the user's folders are looked up only when a command
  // needs them; a folder that cannot be found refuses the path with the lookup's message.
  using MakeScope = std::function<Result<context::FsScope>()>;

  explicit AccessPathScope(MakeScope make_scope) noexcept : make_scope_(std::move(make_scope)) {}
  explicit AccessPathScope(context::FsScope scope)
      : make_scope_([scope = std::move(scope)]() -> Result<context::FsScope> { return scope; }) {}

  [[nodiscard]] std::expected<std::filesystem::path, shell::plugins::PathRefusal> resolve(
      std::string_view path) const override;

 private:
  MakeScope make_scope_;
};

}  // namespace zarvi::app
