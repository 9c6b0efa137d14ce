/*
 * Answers requests for the application scheme by their path: command calls are checked and
 * dispatched, parked answers are handed back, and everything else is looked up in the assets.
 * Requests are finished on the main thread through finish(), although asset lookup runs on the
 * runtime and a command's reply may come from another thread. Work that outlasts the handler holds
 * its own reference to the request until then. Both command routes check the token first and then
 * find the window that owns the calling webview.
 */
#include "shell/app_scheme.h"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <utility>

#include "base/json_write.h"
#include "shell/app_impl.h"
#include "shell/app_origin.h"
#include "shell/ipc_request.h"
#include "shell/main_thread.h"

namespace zarvi::shell {

namespace {

using RequestRef = GObjectRef<WebKitURISchemeRequest>;

struct Response {
  unsigned status = 200;
  const char* reason = "OK";
  std::string mime_type;
  // finish() gives this reference up and needs a body that is not null, even when there is no
  // content.
  GBytes* body = nullptr;  // owned
  bool no_store = false;
};

// Wraps memory without copying it. The owner moves to the heap and is deleted with the last
// reference to the bytes, so `data` must stay valid when the owner is moved.
template <class Owner>
GBytes* bytes_owned_by(const void* data, std::size_t size, Owner owner) {
  auto* held = new Owner(std::move(owner));
  return g_bytes_new_with_free_func(data, size, [](gpointer p) { delete static_cast<Owner*>(p); }, held);
}

// A short string keeps its characters inside the object, so moving it changes their address. The
// pointer is therefore taken from the string after it has reached the heap.
GBytes* text_bytes(std::string text) {
  auto* held = new std::string(std::move(text));
  return g_bytes_new_with_free_func(held->data(), held->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
                                    held);
}

void finish(WebKitURISchemeRequest* request, Response response) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(response.body);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(response.body)));
  webkit_uri_scheme_response_set_status(answer, response.status, response.reason);
  webkit_uri_scheme_response_set_content_type(answer, response.mime_type.c_str());
  // fetch() does not see the content type set above, only real headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response.mime_type.c_str());
  if (response.no_store) soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The answer takes ownership of the headers, which is why they are not freed below with the
  // rest.
  webkit_uri_scheme_response_set_http_headers(answer, headers);
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(response.body);
}

// --- Pages -------------------------------------------------------------------------------------

void finish_asset(WebKitURISchemeRequest* request, std::optional<ServedAsset> served) {
  if (!served) {
    finish(request, {.status = 404, .reason = "Not Found", .mime_type = "text/plain; charset=utf-8",
                     .body = text_bytes("Not Found")});
    return;
  }
  // The asset is served in place; its owner goes along so that the bytes stay valid until the body
  // is released.
  GBytes* body = bytes_owned_by(served->bytes.data(), served->bytes.size(), std::move(served->owner));
  finish(request, {.status = 200, .reason = "OK", .mime_type = std::move(served->mime_type), .body = body});
}

void serve_page(App::Impl& impl, WebKitURISchemeRequest* request, std::string path) {
  // The handler returns before this task runs, so the task holds its own reference to the request,
  // a share of the assets and its own path, and does not touch Impl.
  impl.runtime->spawn([request = RequestRef::retain(request), assets = impl.assets, path = std::move(path)]() mutable {
    std::optional<ServedAsset> served;
    bool failed = false;
    try {
      // Without a provider, or with an empty result from it, `served` stays empty and the page
      // gets a 404; a std::exception becomes a 500, so that the request is still finished.
      if (assets) served = assets->serve(path);
    } catch (const std::exception&) {
      failed = true;
    }
    // The request is finished, and released, on the main thread.
    post_to_main([request = std::move(request), served = std::move(served), failed]() mutable {
      if (failed) {
        finish(request.get(), {.status = 500, .reason = "Internal Server Error",
                               .mime_type = "text/plain; charset=utf-8", .body = text_bytes("Internal Server Error")});
      } else {
        finish_asset(request.get(), std::move(served));
      }
    });
  });
}

// --- Command calls -----------------------------------------------------------------------------

Headers read_headers(WebKitURISchemeRequest* request) {
  Headers headers;
  SoupMessageHeaders* soup = webkit_uri_scheme_request_get_http_headers(request);
  if (soup == nullptr) return headers;
  SoupMessageHeadersIter it;
  soup_message_headers_iter_init(&it, soup);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&it, &name, &value)) {
    std::string lower(name);
    for (char& c : lower) {
      // HTTP header names ignore case, so `Content-Type` is stored as `content-type`. The ASCII
      // range test keeps the locale out of it. A repeated header stays as separate entries.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    headers.push_back({.name = std::move(lower), .value = value});
  }
  return headers;
}

// The body is already in the UI process; reading it is a copy.
Result<Bytes> read_body(WebKitURISchemeRequest* request) {
  // The stream comes with a reference that both exits below must drop. A request without a stream
  // counts as an empty body, not as an error.
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  Bytes body;
  if (stream == nullptr) return body;
  std::uint8_t chunk[16384];
  for (;;) {
    GError* error = nullptr;
    // One read gives at most 16384 bytes and may give fewer; 0 marks the end. If each read fills
    // the chunk, a body of 40000 bytes arrives as 16384, 16384 and 7232.
    const gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, &error);
    if (n < 0) {
      g_error_free(error);
      g_object_unref(stream);
      return fail("the body of the command call could not be read");
    }
    if (n == 0) break;
    body.insert(body.end(), chunk, chunk + n);
  }
  g_object_unref(stream);
  return body;
}

Response error_response(unsigned status, const std::string& message) {
  // The message is sent as a JSON string, so quotes and line breaks in it are escaped and the page
  // can parse the body like any other JSON answer.
  return {.status = status, .reason = "Error", .mime_type = "application/json",
          .body = text_bytes(base::to_json_text(nlohmann::json(message))), .no_store = true};
}

void finish_reply(WebKitURISchemeRequest* request, Reply reply) {
  switch (reply.kind) {
    case ReplyKind::Json:
      finish(request, {.mime_type = "application/json", .body = text_bytes(std::move(reply.text)), .no_store = true});
      return;
    case ReplyKind::Raw: {
      // Pointer and size are read before the move: the order in which arguments are evaluated is
      // unspecified, and the container could already be empty.
      const void* data = reply.bytes.data();
      const std::size_t size = reply.bytes.size();
      finish(request, {.mime_type = "application/octet-stream",
                       .body = bytes_owned_by(data, size, std::move(reply.bytes)), .no_store = true});
      return;
    }
    case ReplyKind::Error:
      finish(request, error_response(500, reply.text));
      return;
  }
}

ReplySink reply_sink(WebKitURISchemeRequest* request) {
  // The reply may come long after the handler has returned, so the sink keeps the request alive.
  // Off the main thread it passes its reference on to the posted task, so a sink can answer only
  // once.
  return [request = RequestRef::retain(request)](Reply reply) mutable {
    if (on_main_thread()) {
      finish_reply(request.get(), std::move(reply));
      return;
    }
    post_to_main([request = std::move(request), reply = std::move(reply)]() mutable {
      finish_reply(request.get(), std::move(reply));
    });
  };
}

void take_command_call(App::Impl& impl, WebKitURISchemeRequest* request, std::string_view path) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // Each failure from here on must finish the request before returning, or the page would wait for
  // an answer that does not come.
  Result<Bytes> body = read_body(request);
  if (!body) {
    finish(request, error_response(400, body.error()));
    return;
  }
  auto call = read_ipc_call({.method = method != nullptr ? method : "GET",
                             .path = path,
                             .headers = read_headers(request),
                             .body = std::move(*body)},
                            impl.token);
  if (!call) {
    finish(request, error_response(static_cast<unsigned>(call.error().status), call.error().message));
    return;
  }
  // The caller is identified by the webview that WebKit reports, not by anything the request says
  // about itself. A webview that belongs to no open window, such as the hidden process keeper,
  // gets a 403.
  const WindowImpl* window = impl.find_window(webkit_uri_scheme_request_get_web_view(request));
  if (window == nullptr) {
    finish(request, error_response(403, "command call from a webview of no window"));
    return;
  }
  // A window has one webview here, so its label serves for both. The responder owns the sink,
  // which lets a command answer after this function has returned.
  Invocation invocation(std::move(call->command),
                        Caller{.window_label = window->label, .webview_label = window->label,
                               .webview_id = window->webview_id},
                        std::move(call->payload), std::move(call->headers), Responder(reply_sink(request)));
  impl.dispatch(invocation);
}

// A parked answer to a script-message call (raw bytes or a large JSON text), fetched by the webview
// that made the call.
void take_answer_fetch(App::Impl& impl, WebKitURISchemeRequest* request, std::string_view path) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const auto id = read_ipc_answer_fetch(
      {.method = method != nullptr ? method : "GET", .path = path, .headers = read_headers(request), .body = {}},
      impl.token);
  if (!id) {
    finish(request, error_response(static_cast<unsigned>(id.error().status), id.error().message));
    return;
  }
  const WindowImpl* window = impl.find_window(webkit_uri_scheme_request_get_web_view(request));
  // The webview id goes in with the answer id, because an answer belongs to the webview that made
  // the call. A closed window and an unknown id end in the same 404.
  std::optional<Reply> answer =
      window != nullptr ? impl.parked_answers.take(*id, window->webview_id) : std::nullopt;
  if (!answer) {
    finish(request, error_response(404, "no answer waits under this id"));
    return;
  }
  finish_reply(request, std::move(*answer));
}

void on_app_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  run_loop_callback("app-scheme handler", [&] {
    auto& impl = *static_cast<App::Impl*>(data);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const std::string_view path = raw_path != nullptr ? raw_path : "/";
    // Both prefixes end in a slash, so a path under `/__zarvi/ipc-answer/` does not match
    // `/__zarvi/ipc/` and the order of the tests does not matter.
    if (is_ipc_path(path)) {
      take_command_call(impl, request, path);
    } else if (is_ipc_answer_path(path)) {
      take_answer_fetch(impl, request, path);
    } else {
      // The path is copied because the raw one belongs to the request and the lookup runs after
      // this callback.
      serve_page(impl, request, std::string(path));
    }
  });
}

}  // namespace

void register_app_scheme(App::Impl& impl) {
  const std::string scheme(kAppScheme);
  // Impl is passed as a bare pointer with no destroy function, so it must stay valid for as long
  // as the context can deliver requests.
  webkit_web_context_register_uri_scheme(impl.web_context.get(), scheme.c_str(), on_app_scheme_request, &impl, nullptr);
  // Pages of the app origin are a secure context (crypto.subtle, service workers, …).
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(impl.web_context.get()),
                                                        scheme.c_str());
}

}  // namespace zarvi::shell
