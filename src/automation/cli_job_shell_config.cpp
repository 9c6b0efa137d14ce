/*
 * Builds the shell settings and parts of a job application from the start-up context. Page
 * requests go through an adapter that looks the path up in the context's asset table and
 * repackages the result in the shell's own type. Assets, icon, plugin and access check are each
 * passed on only when present.
 */
#include "automation/cli_job_shell_config.h"

#include <memory>
#include <string>

#include "context/asset_serving.h"
#include "shell/asset_provider.h"

namespace zarvi::automation {

namespace {

class CatalogAssets final : public shell::AssetProvider {
 public:
  explicit CatalogAssets(context::AssetTable table) noexcept : table_(table) {}

  [[nodiscard]] std::optional<shell::ServedAsset> serve(std::string_view request_path) const override {
    std::optional<context::ServedAsset> served = context::serve_asset_request(table_, request_path);
    if (!served) return std::nullopt;
    // The body moves into shared ownership, and the returned asset carries that share as `owner`,
    // so bytes that refer to it outlive this call. Only the body is moved from, so the MIME type
    // can still be read below.
    auto body = std::make_shared<const context::AssetBytes>(std::move(served->body));
    return shell::ServedAsset{.mime_type = std::string(served->mime_type), .bytes = body->bytes(), .owner = body};
  }

 private:
  context::AssetTable table_;
};

}  // namespace

shell::AppConfig job_shell_config(const context::Context& context) {
  shell::AppConfig config;
  if (context.assets) config.assets = std::make_shared<const CatalogAssets>(*context.assets);
  const context::Icon& icon = context.default_window_icon;
  if (!icon.rgba.empty()) {
    config.default_icon = shell::WindowIcon{.rgba = icon.rgba, .width = icon.width, .height = icon.height};
  }
  return config;
}

Result<void> add_job_plugins(shell::AppBuilder& builder, const context::Context& context,
                             const JobPluginsFactory& factory) {
  // No factory is a valid setup and counts as success.
  if (!factory) return {};
  JobPlugins plugins = ZARVI_TRY(factory(context));
  if (plugins.fs) builder.plugin(std::move(plugins.fs));
  if (plugins.access_check) builder.access_check(std::move(plugins.access_check));
  return {};
}

}  // namespace zarvi::automation
