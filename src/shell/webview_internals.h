// Releasing the internal widgets a webview leaves behind when it is destroyed. Private to the shell.
#pragma once

#include <webkit2/webkit2.h>

namespace zarvi::shell {

// Unparents the key-binding text views WebKit keeps inside `view`, so that they go with it.
// Call while the webview is still whole, before its window is destroyed.
void release_webview_text_views(WebKitWebView* view);

}  // namespace zarvi::shell
