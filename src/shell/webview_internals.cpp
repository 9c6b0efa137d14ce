#include "shell/webview_internals.h"

#include <gtk/gtk.h>

#include <vector>

namespace zarvi::shell {

namespace {

void collect_text_view(GtkWidget* child, gpointer data) {
  if (GTK_IS_TEXT_VIEW(child)) static_cast<std::vector<GtkWidget*>*>(data)->push_back(child);
}

}  // namespace

void release_webview_text_views(WebKitWebView* view) {
  // NOTE: WebKitGTK (2.50) makes a GtkTextView per webview to translate key bindings, parents it
  // to the webview as an internal child, and on dispose drops only its own reference: the parent's
  // reference stays, so every destroyed webview left the text view, its buffer, input-method
  // context and signal handlers (~21 KiB) behind. GTK's container teardown destroys ordinary
  // children only. Unparenting it here leaves WebKit's own reference, which it drops on dispose.
  std::vector<GtkWidget*> text_views;
  gtk_container_forall(GTK_CONTAINER(view), collect_text_view, &text_views);
  for (GtkWidget* text_view : text_views) {
    if (gtk_widget_get_parent(text_view) == GTK_WIDGET(view)) gtk_widget_unparent(text_view);
  }
}

}  // namespace zarvi::shell
