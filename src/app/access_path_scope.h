// The access table's "fs" scope as the shell's path scope: a ".." component is refused as an
// error of the argument, a path the scope does not cover as "forbidden path: …".
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <utility>

#include "context/access_fs_scope.h"
#include "shell/plugins/path_scope.h"

namespace zarvi::app {

class AccessPathScope final : public shell::plugins::PathScope {
 public:
  explicit AccessPathScope(context::FsScope scope) noexcept : scope_(std::move(scope)) {}

  [[nodiscard]] std::expected<std::filesystem::path, shell::plugins::PathRefusal> resolve(
      std::string_view path) const override;

 private:
  context::FsScope scope_;
};

}  // namespace zarvi::app
