// The shell's side of the shell benchmarks, on the embedded stand-in web application.
//   --ipc          runs webapp/selftest/bench.html: page → native → page round trips through the
//                  shell's command call (JSON: script messages; raw bodies: the fetch route),
//                  through a bare WebKit script message and through a bare custom-scheme fetch on
//                  the same page; prints one JSON line of medians (microseconds per call) and exits.
//   --first-paint  opens the configured main window on "index.html"; prints "painted" once the page
//                  has been painted and waits for the end of its standard input.
#include <gtk/gtk.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "base/terminate_handler.h"
#include "bench/shell_bench_paint_script.h"
#include "context/asset_table.h"
#include "context/catalog_asset_provider.h"
#include "shell/app.h"
#include "shell/app_builder.h"
#include "shell/native_access.h"

namespace zarvi::bench {
namespace {

using nlohmann::json;

// Uses one direct write to the descriptor, with no stdio buffer, so a reader on a pipe sees the
// line at once while this process keeps running. The result is dropped on purpose.
void print_line(const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
}

// The bare floor: a script message whose reply is the message itself.
gboolean on_bare_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  // Both the text and the answer belong to this function and are released below. The answer is
  // made in the message's own JavaScript context, and since the reply is given before returning,
  // no extra reference to it is needed.
  char* text = jsc_value_to_string(message);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(text);
  return TRUE;
}

// A bare custom-scheme fetch that echoes its body: what any fetch-based transport costs at least.
void on_bare_fetch(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  std::string text;
  char chunk[4096];
  gssize n = 0;
  // A read gives 0 at the end of the body and -1 on an error, and both end the loop. A request
  // without a body skips it and is answered with an empty one.
  while (body != nullptr && (n = g_input_stream_read(body, chunk, sizeof chunk, nullptr, nullptr)) > 0) {
    text.append(chunk, static_cast<std::size_t>(n));
  }
  if (body != nullptr) g_object_unref(body);
  // The bytes are a copy of the text and the stream holds its own reference to them, so the answer
  // can still be read after this function has returned.
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
  // The response takes ownership of these headers when they are set, which is why they have no
  // unref below.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json");
  // The page has another origin than this scheme, so without this header its script could not read
  // the answer.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) { print_line("painted"); }

// Sorts its own copy, so the caller's order stays. The list must not be empty. Seven values give
// index 3, the true middle; an even count gives the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs the rounds one after another on the main thread, alternating the two kinds.
struct IpcBench {
  shell::App& app;
  shell::Window window;
  std::vector<std::string> steps;
  std::size_t next = 0;
  // Maps a figure's name to the array of its samples, one added per measured step.
  json samples = json::object();

  // Starts one step and returns; the step's callback calls this again, so two steps never overlap.
  // Once the list is used up, it prints the medians and ends the application.
  void run_next() {
    if (next == steps.size()) {
      json result = json::object();
      for (auto& [name, values] : samples.items()) result[name] = median(values.get<std::vector<double>>());
      print_line(result.dump());
      app.exit(0);
      return;
    }
    const std::string step = steps[next++];
    // A step is a figure name, a space and a call. "raw_sequential_us sequential('raw', 1000)"
    // splits at the first space into the name raw_sequential_us and the script "return
    // window.zarviBench.sequential('raw', 1000);".
    const std::size_t space = step.find(' ');
    const std::string name = step.substr(0, space);
    const std::string body = "return window.zarviBench." + step.substr(space + 1) + ";";
    // The callback keeps a pointer to this object, which must therefore stay at its address until
    // the last step is done. The name is captured by value because the local is gone by then.
    window.evaluate(body, [this, name](Result<std::string> us) {
      if (!us) base::fatal("zarvi: bench step failed: " + us.error());
      // Warm-up steps run like the others, but their figures are thrown away.
      if (!name.starts_with("warm")) samples[name].push_back(std::stod(*us));
      run_next();
    });
  }
};

int run(int argc, char** argv) {
  const bool ipc = argc > 1 && std::strcmp(argv[1], "--ipc") == 0;
  shell::WindowConfig main_window{.label = "main", .url = ipc ? "selftest/bench.html" : "index.html", .title = "Zarvi",
                                  .size = {1200, 800}, .min_size = shell::Size{300, 300}};
  if (!ipc) main_window.init_scripts.push_back(kPaintReporter);
  shell::AppConfig config{.assets = std::make_shared<context::CatalogAssetProvider>(context::embedded_asset_table()),
                          .windows = {main_window}};

  // Declared before the application and so destroyed after it, because the load handler and the
  // step callbacks hold plain pointers to this object.
  std::unique_ptr<IpcBench> bench;
  auto app = shell::AppBuilder()
                 .on_command([](shell::App&, shell::Invocation& call) {
                   if (call.command() == "bench_echo") {
                     call.responder().resolve(std::get<json>(call.payload()));
                   } else if (call.command() == "bench_raw_echo") {
                     call.responder().resolve_raw(call.raw_body());
                   } else {
                     // Any other command is reported as not handled here.
                     return shell::Handled::No;
                   }
                   return shell::Handled::Yes;
                 })
                 .build(std::move(config));
  if (!app) base::fatal("zarvi: " + app.error());
  shell::Window window = *(*app)->window("main");
  WebKitWebView* view = shell::native_webview(window);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (ipc) {
    // The detail after "::" must equal the name registered on the next line. Connecting first
    // means no message can arrive without a handler.
    g_signal_connect(content, "script-message-with-reply-received::zarviBench", G_CALLBACK(on_bare_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "zarviBench", nullptr);
    WebKitWebContext* context = webkit_web_view_get_context(view);
    webkit_web_context_register_uri_scheme(context, "zarvi-bare", on_bare_fetch, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "zarvi-bare");
    // The page fetches across schemes, which WebKit allows only for a scheme marked as CORS
    // enabled.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "zarvi-bare");
    bench = std::make_unique<IpcBench>(IpcBench{.app = **app, .window = window, .steps = {}, .next = 0, .samples = {}});
    bench->steps = {"warm sequential('native', 300)", "warm sequential('bare', 300)",
                    "warm sequential('fetch', 300)", "warm sequential('raw', 300)",
                    "warm sequential('rawFetch', 300)", "warm inFlight('native', 1000)",
                    "warm inFlight('bare', 1000)", "warm inFlight('fetch', 1000)",
                    "warm inFlight('raw', 1000)", "warm inFlight('rawFetch', 1000)"};
    // Each round adds one sample to each of the ten figures, so seven rounds make 70 measured
    // steps after the 10 warm-ups. Interleaving the figures spreads a slow spell over all of them
    // instead of spoiling one.
    for (int round = 0; round < 7; ++round) {
      bench->steps.push_back("native_sequential_us sequential('native', 1000)");
      bench->steps.push_back("bare_sequential_us sequential('bare', 1000)");
      bench->steps.push_back("native_in_flight_us inFlight('native', 1000)");
      bench->steps.push_back("bare_in_flight_us inFlight('bare', 1000)");
      bench->steps.push_back("fetch_sequential_us sequential('fetch', 1000)");
      bench->steps.push_back("fetch_in_flight_us inFlight('fetch', 1000)");
      bench->steps.push_back("raw_sequential_us sequential('raw', 1000)");
      bench->steps.push_back("raw_fetch_sequential_us sequential('rawFetch', 1000)");
      bench->steps.push_back("raw_in_flight_us inFlight('raw', 1000)");
      bench->steps.push_back("raw_fetch_in_flight_us inFlight('rawFetch', 1000)");
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       // Steps wait for the finished load because they call window.zarviBench,
                       // which the page has to define first. The flag keeps a later load from
                       // starting a second chain over the same list.
                       static bool started = false;
                       if (event == WEBKIT_LOAD_FINISHED && !started) {
                         started = true;
                         static_cast<IpcBench*>(data)->run_next();
                       }
                     }),
                     bench.get());
  } else {
    g_signal_connect(content, "script-message-received::zarviPaint", G_CALLBACK(on_painted), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "zarviPaint");
    // Reading standard input blocks, so it has its own thread and leaves the main loop free to
    // paint. Lines are ignored; only the end of input exits.
    std::thread([&app = **app] {
      std::string line;
      while (std::getline(std::cin, line)) {
      }
      app.exit(0);
    }).detach();
  }
  (*app)->run();
}

}  // namespace
}  // namespace zarvi::bench

int main(int argc, char** argv) {
  zarvi::base::install_terminate_handler();
  return zarvi::bench::run(argc, argv);
}
