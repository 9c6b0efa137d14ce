// Who made a page command call: the window and webview it came from. Each window of the shell
// holds exactly one webview with the window's label; the webview id tells apart webviews that
// carried the same label at different times.
#pragma once

#include <string>

#include "shell/webview_id.h"

namespace zarvi::shell {

struct Caller {
  std::string window_label;
  std::string webview_label;
  WebviewId webview_id{};
};

}  // namespace zarvi::shell
