/*
 * Carries out operations on one shell window by passing them to GTK and WebKit on the main thread.
 * Methods that return a Result begin with one shared check, which ends the process on a wrong
 * thread and returns an error once the window is gone. evaluate and snapshot_png check the same
 * but answer through a callback: a heap record travels through WebKit and the completion function
 * takes it back and frees it. close and destroy record who ended the window before GTK acts.
 */
#include "shell/window.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "base/terminate_handler.h"
#include "shell/main_thread.h"
#include "shell/window_impl.h"

namespace zarvi::shell {

namespace {

constexpr std::string_view kWindowNotFound = "window not found";

// GTK is not thread-safe, so a call from another thread ends the process before a widget is
// touched.
void require_main_thread() {
  if (!on_main_thread()) base::fatal("zarvi: window operations belong to the main thread");
}

// Takes ownership of `error`: the text is copied out before the error is freed.
std::string take_error_message(GError* error) {
  std::string message = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return message;
}

// The user data of one evaluation. Its reference keeps the webview in memory until the result
// arrives, even if the window is destroyed meanwhile.
struct EvaluateCall {
  GObjectRef<WebKitWebView> view;
  EvaluateCallback done;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EvaluateCall> call(static_cast<EvaluateCall*>(data));
  // A throwing callback is the command boundary's case (see run_loop_callback): noted, and
  // `call` with its captures is freed on the way out, so an owned responder still answers.
  run_loop_callback("script evaluation callback", [&] {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // Null means the evaluation failed, a script that threw included; `error` then says why.
    if (value == nullptr) {
      call->done(fail(take_error_message(error)));
      return;
    }
    // A value with no JSON form, such as undefined, gives a null string; the callback then gets
    // "null", so it still receives valid JSON.
    const std::unique_ptr<char, void (*)(gpointer)> json(jsc_value_to_json(value, 0), g_free);
    g_object_unref(value);
    call->done(std::string(json != nullptr ? json.get() : "null"));
  });
}

struct SnapshotCall {
  GObjectRef<WebKitWebView> view;
  SnapshotCallback done;
};

// Cairo hands over the PNG in consecutive pieces, so appending them in order rebuilds it: pieces
// of 8 and 25 bytes leave 33.
cairo_status_t append_png_bytes(void* closure, const unsigned char* data, unsigned int length) {
  // Called from inside cairo: an allocation failure must come back as a status, not a throw.
  try {
    auto* bytes = static_cast<Bytes*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
}

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SnapshotCall> call(static_cast<SnapshotCall*>(data));
  // As for evaluation: noted, and the callback's captures are freed with `call`.
  run_loop_callback("snapshot callback", [&] {
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (surface == nullptr) {
      call->done(fail("snapshot failed: " + take_error_message(error)));
      return;
    }
    Bytes png;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, append_png_bytes, &png);
    cairo_surface_destroy(surface);
    // A failed append arrives here as the write's status, and the partial PNG is dropped.
    if (status != CAIRO_STATUS_SUCCESS) {
      call->done(fail(std::string("snapshot failed: ") + cairo_status_to_string(status)));
      return;
    }
    call->done(std::move(png));
  });
}

}  // namespace

Window::Window(std::shared_ptr<WindowImpl> impl) noexcept : impl_(std::move(impl)) {}

const std::string& Window::label() const noexcept { return impl_->label; }

WebviewId Window::webview_id() const noexcept { return impl_->webview_id; }

bool Window::exists() const noexcept { return impl_->alive(); }

// A macro because it must return from the calling method. It expands to several statements, so it
// cannot be the body of an unbraced if.
#define ZARVI_LIVE_WINDOW()                          \
  require_main_thread();                             \
  if (!impl_->alive()) return fail(std::string(kWindowNotFound))

Result<void> Window::set_title(std::string_view title) {
  ZARVI_LIVE_WINDOW();
  // A string_view need not end in a zero byte, which GTK relies on, hence the copy.
  gtk_window_set_title(GTK_WINDOW(impl_->toplevel), std::string(title).c_str());
  return {};
}

Result<std::string> Window::title() const {
  ZARVI_LIVE_WINDOW();
  const char* title = gtk_window_get_title(GTK_WINDOW(impl_->toplevel));
  return std::string(title != nullptr ? title : "");
}

Result<void> Window::show() {
  ZARVI_LIVE_WINDOW();
  gtk_widget_show(impl_->toplevel);
  return {};
}

Result<void> Window::hide() {
  ZARVI_LIVE_WINDOW();
  gtk_widget_hide(impl_->toplevel);
  return {};
}

Result<void> Window::unminimize() {
  ZARVI_LIVE_WINDOW();
  gtk_window_deiconify(GTK_WINDOW(impl_->toplevel));
  return {};
}

Result<bool> Window::is_visible() const {
  ZARVI_LIVE_WINDOW();
  return gtk_widget_get_visible(impl_->toplevel) != FALSE;
}

Result<void> Window::focus() {
  ZARVI_LIVE_WINDOW();
  // A hidden widget cannot take the keyboard focus, so showing comes first. Only a window on the
  // screen is raised; the focus goes to the webview on either surface.
  gtk_widget_show(impl_->toplevel);
  if (impl_->surface == Surface::Screen) gtk_window_present(GTK_WINDOW(impl_->toplevel));
  gtk_widget_grab_focus(GTK_WIDGET(impl_->view));
  return {};
}

Result<void> Window::set_size(Size inner_size) {
  ZARVI_LIVE_WINDOW();
  // Offscreen, the size is requested from the webview, whose allocation size() reads. GTK applies
  // sizes during layout, so size() may still give the old value right after this call.
  if (impl_->surface == Surface::Offscreen) {
    gtk_widget_set_size_request(GTK_WIDGET(impl_->view), inner_size.width, inner_size.height);
  } else {
    gtk_window_resize(GTK_WINDOW(impl_->toplevel), inner_size.width, inner_size.height);
  }
  return {};
}

Result<Size> Window::size() const {
  ZARVI_LIVE_WINDOW();
  Size size;
  if (impl_->surface == Surface::Offscreen || !gtk_widget_get_realized(impl_->toplevel)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(impl_->view), &allocation);
    size = {.width = allocation.width, .height = allocation.height};
  } else {
    gtk_window_get_size(GTK_WINDOW(impl_->toplevel), &size.width, &size.height);
  }
  return size;
}

Result<void> Window::set_min_size(std::optional<Size> min_size) {
  ZARVI_LIVE_WINDOW();
  GdkGeometry geometry{};
  if (min_size) {
    geometry.min_width = min_size->width;
    geometry.min_height = min_size->height;
  }
  // The mask decides which fields count: with a minimum, only the two set above; without one,
  // none, which lifts an earlier minimum.
  gtk_window_set_geometry_hints(GTK_WINDOW(impl_->toplevel), nullptr, &geometry,
                                min_size ? GDK_HINT_MIN_SIZE : static_cast<GdkWindowHints>(0));
  return {};
}

Result<void> Window::set_position(Position position) {
  ZARVI_LIVE_WINDOW();
  // A request that the window system may ignore, so position() can differ from it afterwards.
  gtk_window_move(GTK_WINDOW(impl_->toplevel), position.x, position.y);
  return {};
}

Result<Position> Window::position() const {
  ZARVI_LIVE_WINDOW();
  Position position;
  gtk_window_get_position(GTK_WINDOW(impl_->toplevel), &position.x, &position.y);
  return position;
}

Result<std::string> Window::url() const {
  ZARVI_LIVE_WINDOW();
  const char* uri = webkit_web_view_get_uri(impl_->view);
  return std::string(uri != nullptr ? uri : "");
}

Result<void> Window::reload() {
  ZARVI_LIVE_WINDOW();
  webkit_web_view_reload(impl_->view);
  return {};
}

Result<void> Window::load_html(std::string_view html) {
  ZARVI_LIVE_WINDOW();
  // No base address: the document is about:blank's, of no origin the bridge is given to.
  webkit_web_view_load_html(impl_->view, std::string(html).c_str(), nullptr);
  return {};
}

Result<void> Window::eval(std::string_view script) {
  ZARVI_LIVE_WINDOW();
  // The length is passed, so the script needs no closing zero byte. With no callback, its result
  // and exceptions go unreported; evaluate() delivers them.
  webkit_web_view_evaluate_javascript(impl_->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return {};
}

// The text is a function body, so it answers with return: "return 1 + 2" delivers "3". For a dead
// window `done` runs before this method returns, otherwise later from the main loop.
void Window::evaluate(std::string_view function_body, EvaluateCallback done) {
  require_main_thread();
  if (!impl_->alive()) {
    done(fail(std::string(kWindowNotFound)));
    return;
  }
  // WebKit carries a bare pointer, so nothing owns the record until on_evaluated wraps it again.
  auto* call = new EvaluateCall{.view = GObjectRef<WebKitWebView>::retain(impl_->view), .done = std::move(done)};
  webkit_web_view_call_async_javascript_function(impl_->view, function_body.data(),
                                                 static_cast<gssize>(function_body.size()), nullptr, nullptr,
                                                 nullptr, nullptr, on_evaluated, call);
}

void Window::snapshot_png(SnapshotCallback done) {
  require_main_thread();
  if (!impl_->alive()) {
    done(fail(std::string(kWindowNotFound)));
    return;
  }
  auto* call = new SnapshotCall{.view = GObjectRef<WebKitWebView>::retain(impl_->view), .done = std::move(done)};
  // Captures the visible part of the page, not its full length.
  webkit_web_view_get_snapshot(impl_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               on_snapshot, call);
}

Result<void> Window::close() {
  ZARVI_LIVE_WINDOW();
  // The same road as the user's close button: delete-event, then destroy.
  impl_->closed_by = ClosedBy::User;
  // GTK sends the delete-event later from the main loop and a handler may refuse it, so success
  // here does not mean the window is gone.
  gtk_window_close(GTK_WINDOW(impl_->toplevel));
  return {};
}

Result<void> Window::destroy() {
  ZARVI_LIVE_WINDOW();
  // Set first, because gtk_widget_destroy runs the destroy handlers before it returns. No
  // delete-event is sent, so none can refuse.
  impl_->closed_by = ClosedBy::Program;
  gtk_widget_destroy(impl_->toplevel);
  return {};
}

#undef ZARVI_LIVE_WINDOW

}  // namespace zarvi::shell
