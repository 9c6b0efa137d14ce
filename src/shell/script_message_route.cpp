/*
 * Receives command messages that a page posts through WebKit's script message handler and sends
 * each answer back through that message's promise. `take` checks the message and its window, then
 * dispatches an invocation whose responder ends in `reply_sink`; that sink moves to the main
 * thread if needed, and `deliver` answers directly or parks the reply to be fetched. While a popup
 * is counted as open, messages are answered with `UseFetch` and not dispatched. GTK's handlers
 * hold a plain pointer to the route, so `detach` must disconnect them before it goes.
 */
#include "shell/script_message_route.h"

#include <string>
#include <utility>

#include "shell/app_impl.h"
#include "shell/invocation.h"
#include "shell/ipc_message.h"
#include "shell/main_thread.h"

namespace zarvi::shell {

namespace {

// The page's promise of one message; answered once, on the main thread.
class PendingReply {
 public:
  // Both objects are only borrowed from the signal handler, while the answer may come long after
  // it has returned, so each gets a reference of its own.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context) noexcept
      : reply_(webkit_script_message_reply_ref(reply)), context_(GObjectRef<JSCContext>::retain(context)) {}
  // The source's pointer is cleared so that only one of the two gives the reference back.
  PendingReply(PendingReply&& other) noexcept
      : reply_(std::exchange(other.reply_, nullptr)), context_(std::move(other.context_)) {}
  PendingReply& operator=(PendingReply&&) = delete;
  ~PendingReply() {
    if (reply_ != nullptr) webkit_script_message_reply_unref(reply_);
  }

  void answer(const std::string& text) {
    // The bytes borrow `text` without a copy, so it must stay in place until the value is made.
    // The explicit size keeps a NUL inside the text from cutting it short.
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context_.get(), bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

  // Rejects the promise itself, for messages that never become a command. A command's own error
  // goes through `answer` as an `Error` reply instead.
  void refuse(const std::string& message) { webkit_script_message_reply_return_error_message(reply_, message.c_str()); }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectRef<JSCContext> context_;
};

// The message's text; anything else reads as the empty text, which no token matches.
std::string message_text(JSCValue* message) {
  if (!jsc_value_is_string(message)) return {};
  GBytes* bytes = jsc_value_to_string_as_bytes(message);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // GLib may return null data for empty bytes, and a std::string must not be built from null.
  std::string text(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

// The page fetches the answer by the id in the reply.
void park(App::Impl& app, WebviewId caller, PendingReply& pending, Reply reply) {
  // If parking fails, the page gets that error in place of an id, so its promise still settles.
  const Result<std::string> id = app.parked_answers.park(caller, std::move(reply));
  pending.answer(id ? message_reply_text(MessageReplyKind::RawParked, *id)
                    : message_reply_text(MessageReplyKind::Error, id.error()));
}

void deliver(App::Impl& app, WebviewId caller, PendingReply& pending, Reply reply) {
  switch (reply.kind) {
    case ReplyKind::Json:
      // A text of exactly the limit is still answered inline; one byte more and it is parked.
      if (reply.text.size() > kLargestMessageReplyValue) return park(app, caller, pending, std::move(reply));
      pending.answer(message_reply_text(MessageReplyKind::Value, reply.text));
      return;
    case ReplyKind::Error:
      pending.answer(message_reply_text(MessageReplyKind::Error, reply.text));
      return;
    case ReplyKind::Raw:
      park(app, caller, pending, std::move(reply));
      return;
  }
}

// Can be called once, since `pending` is moved on. The caller is kept as an id rather than a
// window pointer, so a late answer does not touch a closed window. `app` is held by reference and
// must outlive the sink.
ReplySink reply_sink(App::Impl& app, WebviewId caller, PendingReply pending) {
  return [&app, caller, pending = std::move(pending)](Reply reply) mutable {
    if (on_main_thread()) {
      deliver(app, caller, pending, std::move(reply));
      return;
    }
    post_to_main([&app, caller, pending = std::move(pending), reply = std::move(reply)]() mutable {
      deliver(app, caller, pending, std::move(reply));
    });
  };
}

}  // namespace

ScriptMessageRoute::ScriptMessageRoute(App::Impl& app, const std::shared_ptr<WindowImpl>& window) noexcept
    : app_(app), window_(window), content_(window->content) {}

std::shared_ptr<ScriptMessageRoute> ScriptMessageRoute::attach(App::Impl& app,
                                                               const std::shared_ptr<WindowImpl>& window) {
  std::shared_ptr<ScriptMessageRoute> route(new ScriptMessageRoute(app, window));
  // Lets `popup_closed` obtain a shared pointer to this route later; it can be set only once the
  // shared pointer exists.
  route->self_ = route;
  const std::string name(kIpcMessageHandler);
  // Connected before the handler is registered, so no message can arrive with nobody listening.
  route->handler_ = g_signal_connect(route->content_.get(), ("script-message-with-reply-received::" + name).c_str(),
                                     G_CALLBACK(on_message), route.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(route->content_.get(), name.c_str(),
                                                                         nullptr);
  if (window->view != nullptr) {
    route->load_handler_ = g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), route.get());
  }
  return route;
}

ScriptMessageRoute::~ScriptMessageRoute() { detach(); }

// Clearing each id makes a second call, such as the destructor's after an explicit one, do
// nothing. The view's handler is disconnected only while the window and its view still exist.
void ScriptMessageRoute::detach() noexcept {
  if (handler_ != 0) {
    g_signal_handler_disconnect(content_.get(), handler_);
    handler_ = 0;
  }
  if (load_handler_ != 0) {
    if (const std::shared_ptr<WindowImpl> window = window_.lock(); window && window->view != nullptr) {
      g_signal_handler_disconnect(window->view, load_handler_);
    }
    load_handler_ = 0;
  }
}

void ScriptMessageRoute::popup_opened() noexcept { ++popups_open_; }

// Must be paired with `popup_opened`. The count drops only after the script has come back, so with
// two popups open, closing one takes it from 2 to 1 and messages still get `UseFetch`.
void ScriptMessageRoute::popup_closed() {
  // After GTK is done destroying the popup (its page is closed then), a script in the opener's
  // page: the web process answers it only after everything the popup posted before.
  post_to_main([route = self_.lock()] {
    if (!route) return;
    const std::shared_ptr<WindowImpl> window = route->window_.lock();
    // With no live page there is nothing to run the script in, so the count drops at once.
    if (!window || !window->alive()) {
      --route->popups_open_;
      return;
    }
    // The C callback takes only a plain pointer, so a shared pointer on the heap keeps the route
    // alive until the callback, which takes ownership and frees it.
    auto* held = new std::shared_ptr<ScriptMessageRoute>(route);
    webkit_web_view_evaluate_javascript(
        window->view, "0", -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<std::shared_ptr<ScriptMessageRoute>> route(
              static_cast<std::shared_ptr<ScriptMessageRoute>*>(data));
          run_loop_callback("popup-closed callback", [&] {
            // A failed script gives null. The count drops all the same, or the route would answer
            // `UseFetch` forever.
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            if (value != nullptr) g_object_unref(value);
            --(*route)->popups_open_;
          });
        },
        held);
  });
}

gboolean ScriptMessageRoute::on_message(WebKitUserContentManager* /*content*/, JSCValue* message,
                                        WebKitScriptMessageReply* reply, gpointer data) {
  run_loop_callback("script-message handler", [&] { static_cast<ScriptMessageRoute*>(data)->take(message, reply); });
  // TRUE tells WebKit that the message is handled and its reply may come later.
  return TRUE;
}

void ScriptMessageRoute::on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  // Raw answers that waited for the page before are not fetched any more.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  run_loop_callback("script-message load handler", [&] {
    auto& route = *static_cast<ScriptMessageRoute*>(data);
    if (const std::shared_ptr<WindowImpl> window = route.window_.lock()) route.app_.parked_answers.drop(window->webview_id);
  });
}

// The order matters: the message is checked against the application's token before anything else
// is looked at, and the window must be alive before its label and id are used.
void ScriptMessageRoute::take(JSCValue* message, WebKitScriptMessageReply* reply) {
  PendingReply pending(reply, jsc_value_get_context(message));
  auto call = read_ipc_message(message_text(message), app_.token);
  if (!call) return pending.refuse(call.error().message);
  const std::shared_ptr<WindowImpl> window = window_.lock();
  if (!window || !window->alive()) return pending.refuse("command call from a webview of no window");
  // The command has not run at this point, so the page can send it again the other way without
  // running it twice.
  if (popups_open_ > 0) return pending.answer(message_reply_text(MessageReplyKind::UseFetch, {}));
  // From here the responder owns the promise, and `pending` is empty. The window's label serves
  // for the webview too.
  Invocation invocation(std::move(call->command),
                        Caller{.window_label = window->label, .webview_label = window->label,
                               .webview_id = window->webview_id},
                        std::move(call->payload), std::move(call->headers),
                        Responder(reply_sink(app_, window->webview_id, std::move(pending))));
  app_.dispatch(invocation);
}

}  // namespace zarvi::shell
