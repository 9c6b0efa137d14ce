// The system clipboard (the CLIPBOARD selection), read without blocking the event loop.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"

namespace zarvi::shell {

using ClipboardTextHandler = std::function<void(Result<std::string>)>;

// On the main thread: asks the clipboard's owner for its text; `then` runs on the main thread
// with the text (UTF-8) or "the clipboard holds no text" when there is none or no owner answers.
void request_clipboard_text(ClipboardTextHandler then);

}  // namespace zarvi::shell
