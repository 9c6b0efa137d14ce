// The WebKit context that all webviews of one application share: where website data lives, the
// cache policy, and the keeper of a shared web process. Private to the shell.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>

#include "shell/gobject_ref.h"

namespace zarvi::shell {

// With a data directory, cookies and storage are kept under "data" and caches under "cache" in
// it; without one nothing is written to disk.
[[nodiscard]] GObjectRef<WebKitWebContext> create_web_context(const std::optional<std::filesystem::path>& data_directory);

// A webview of `context` that is never shown nor navigated: webviews made related to it share its
// web process, which lives as long as the keeper does.
[[nodiscard]] GObjectRef<WebKitWebView> create_process_keeper(WebKitWebContext* context);

}  // namespace zarvi::shell
