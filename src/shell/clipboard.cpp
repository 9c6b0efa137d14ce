/*
 * Adapts GTK's C callback for clipboard text to a std::function, which travels through the user
 * data pointer on the heap.
 */
#include "shell/clipboard.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "shell/main_thread.h"

namespace zarvi::shell {

void request_clipboard_text(ClipboardTextHandler then) {
  auto* pending = new ClipboardTextHandler(std::move(then));
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        // Takes ownership back before anything else, so the handler is freed on both branches once
        // it has run.
        const std::unique_ptr<ClipboardTextHandler> handler(static_cast<ClipboardTextHandler*>(data));
        run_loop_callback("the clipboard read", [&] {
          if (text == nullptr) {
            (*handler)(fail("the clipboard holds no text"));
          } else {
            (*handler)(std::string(text));
          }
        });
      },
      pending);
}

}  // namespace zarvi::shell
