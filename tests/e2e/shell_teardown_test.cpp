// What a destroyed window leaves behind: nothing of its webview. In-process, on an X server of
// its own, because it looks at the widgets inside the webview.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "e2e/harness/xvfb_server.h"
#include "shell/native_window.h"
#include "shell/web_context.h"

namespace zarvi::e2e {
namespace {

// Callback for gtk_container_forall, with data pointing to the vector to fill. It stores plain
// pointers and takes no reference, because a reference would keep alive the very widgets whose end
// is being tested.
void collect_text_view(GtkWidget* child, gpointer data) {
  if (GTK_IS_TEXT_VIEW(child)) static_cast<std::vector<GtkWidget*>*>(data)->push_back(child);
}

TEST(ShellTeardown, ADestroyedWindowTakesTheTextViewsInsideItsWebviewWithIt) {
  auto xvfb = XvfbServer::start(std::filesystem::path(::testing::TempDir()) / "shell-teardown-xvfb.log");
  ASSERT_TRUE(xvfb.has_value()) << xvfb.error();
  // GTK reads the display from the environment when it is initialised, so the variables must be
  // set, over any existing values, before gtk_init_check.
  for (const auto& [name, value] : (*xvfb)->environment()) ::setenv(name.c_str(), value.c_str(), 1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  shell::GObjectRef<WebKitWebContext> context = shell::create_web_context(std::nullopt);
  const shell::WebviewEnvironment environment{.context = context.get(),
                                              .process_keeper = nullptr,
                                              .bridge_script = "",
                                              .console = shell::ConsoleForwarding::Off,
                                              .on_destroyed = nullptr};
  auto window = shell::create_native_window({.label = "teardown", .url = "about:blank"}, environment);
  ASSERT_TRUE(window.has_value()) << window.error();
  std::vector<GtkWidget*> text_views;
  // Unlike gtk_container_foreach, forall also visits the internal children of a container.
  gtk_container_forall(GTK_CONTAINER((*window)->view), collect_text_view, &text_views);
  ASSERT_FALSE(text_views.empty()) << "this WebKit keeps no text view inside its webview";
  // The loop variable must be a reference: GObject is given the address of the vector's own slot
  // and writes null there when the widget goes. The vector must not grow or move after this.
  for (GtkWidget*& text_view : text_views) {
    g_object_add_weak_pointer(G_OBJECT(text_view), reinterpret_cast<gpointer*>(&text_view));
  }

  gtk_widget_destroy((*window)->toplevel);
  // Widgets may be released by later work of the main loop, so it is turned without blocking until
  // all slots are null or five seconds have passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  const auto all_gone = [&] {
    for (GtkWidget* text_view : text_views) {
      if (text_view != nullptr) return false;
    }
    return true;
  };
  while (!all_gone() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(all_gone());
  EXPECT_FALSE((*window)->alive());
}

}  // namespace
}  // namespace zarvi::e2e
