// The reference of the first-paint benchmark: a bare WebKitGTK window of the same size on the same
// page. Its scheme answers the frontend folder's files straight from disk, with "/" as
// "/index.html"; it reports the paint with the same script as the shell's side and prints
// "painted", then waits for the end of its standard input.
//   shell_bench_bare_window <frontend folder>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "bench/shell_bench_paint_script.h"

namespace {

// Set once in main before the scheme is registered, then only read. Request paths begin with "/",
// so a folder "ui" and "/index.html" join to "ui/index.html" with no separator added.
std::string frontend;

// Compares endings case-sensitively; a path that matches none is served as plain bytes.
const char* mime_type_of(const std::string& path) {
  const auto ends = [&](const char* suffix) { return path.ends_with(suffix); };
  if (ends(".html")) return "text/html";
  if (ends(".js") || ends(".mjs")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".json") || ends(".webmanifest")) return "application/json";
  return "application/octet-stream";
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/") path = "/index.html";
  gchar* contents = nullptr;
  gsize length = 0;
  // Any read failure, not just a missing file, is answered as not found. The request must still be
  // finished, or the page would wait for it.
  if (!g_file_get_contents((frontend + path).c_str(), &contents, &length, nullptr)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream takes over the contents and frees them with g_free, so they must not be freed here.
  // The explicit length keeps files with zero bytes whole.
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), mime_type_of(path));
  g_object_unref(stream);
}

void on_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  std::fputs("painted\n", stdout);
  // Standard output is fully buffered on a pipe; without the flush the waiting reader would not
  // see the line.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // The initialisation fails without a usable display, and the program then exits with 1, as it
  // does without a folder.
  if (argc < 2 || !gtk_init_check(&argc, &argv)) return 1;
  frontend = argv[1];
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "zarvi-app", on_request, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(zarvi::bench::kPaintReporter, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  g_signal_connect(content, "script-message-received::zarviPaint", G_CALLBACK(on_painted), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "zarviPaint");
  // The content manager can only be given at construction, so the view is created through
  // g_object_new with the script and handler already in place.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "zarvi-app://localhost/index.html");
  gtk_widget_show_all(window);
  std::thread([] {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    // GTK may only be used from the main thread, so the reader thread queues the quit there.
    // Removing the source makes it run once.
    g_idle_add([](gpointer) -> gboolean {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }, nullptr);
  }).detach();
  gtk_main();
  return 0;
}
