// The WebKit view behind a Window, for benchmarks and tests that compare the shell with bare
// WebKit on the same page. Features never include this: they stay on the shell's own API.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/window.h"
#include "shell/window_impl.h"

namespace zarvi::shell {

// Null once the window is destroyed.
[[nodiscard]] inline WebKitWebView* native_webview(const Window& window) noexcept { return window.impl()->view; }

}  // namespace zarvi::shell
