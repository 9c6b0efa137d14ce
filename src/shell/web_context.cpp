#include "shell/web_context.h"

#include <string>

namespace zarvi::shell {

GObjectRef<WebKitWebContext> create_web_context(const std::optional<std::filesystem::path>& data_directory) {
  WebKitWebsiteDataManager* manager = nullptr;
  if (data_directory) {
    const std::string data = (*data_directory / "data").string();
    const std::string cache = (*data_directory / "cache").string();
    manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                       data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  } else {
    manager = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // Pages come from memory: WebKit's own caches would only hold second copies.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return GObjectRef<WebKitWebContext>::adopt(context);
}

GObjectRef<WebKitWebView> create_process_keeper(WebKitWebContext* context) {
  auto* keeper = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  // A widget starts with a floating reference; nothing else will ever own this one.
  g_object_ref_sink(keeper);
  return GObjectRef<WebKitWebView>::adopt(keeper);
}

}  // namespace zarvi::shell
