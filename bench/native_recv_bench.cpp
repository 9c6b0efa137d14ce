// What one native_recv of a full inbox costs the program, measured end to end in a real window on
// a private Xvfb: an adopted session's peer fills the inbox (1,024 messages of 65,518 bytes, the
// most it holds), then the page calls native_recv once through the shell, as the real page does,
// and waits for the value. Prints the process's resident memory before the call, its peak during
// the call above that level (against the payload, the figure to keep near 1.3×: the base64 text),
// the main thread's CPU time for the whole call and the call's wall time.
//   native_recv_bench [messages, default 1024]
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "base/terminate_handler.h"
#include "context/asset_table.h"
#include "context/catalog_asset_provider.h"
#include "e2e/harness/xvfb_server.h"
#include "native_session_support.h"
#include "native_transport/native_commands.h"
#include "native_transport/native_plaintext.h"
#include "native_transport/native_sessions.h"
#include "native_transport/native_test_hook.h"
#include "shell/app.h"
#include "shell/app_builder.h"
#include "shell/native_access.h"

namespace zarvi::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace nt = native_transport;

[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "native_recv_bench: %s\n", why.c_str());
  std::exit(1);
}

double status_mib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

// The peak resident size starts again from the present one.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// CPU time (user + system) of the main thread, whose id is the process's.
double main_thread_cpu_ms() {
  std::ifstream stat_file("/proc/self/task/" + std::to_string(::getpid()) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state … cmajflt
  double user = 0;
  double system = 0;
  fields >> user >> system;
  return (user + system) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int run(int argc, char** argv) {
  const std::size_t messages = argc > 1 ? std::stoul(argv[1]) : nt::kReliableQueueLimit;
  auto display = e2e::XvfbServer::start("/dev/null");
  if (!display) give_up(display.error());
  for (const auto& [name, value] : (*display)->environment()) ::setenv(name.c_str(), value.c_str(), 1);

  // The peer fills an adopted session's inbox to the brim before the page asks.
  nt::testing::LoopbackPair pair = nt::testing::LoopbackPair::open();
  nt::testing::LoopbackPair::Raw peer = pair.connect_raw();
  if (!nt::native_adopt(*pair.responder, peer.responder_id)) give_up("the session could not be adopted");
  const std::string payload(nt::kNativeMaxPayload, 'p');
  for (std::size_t i = 0; i < messages; ++i) {
    if (auto sent = nt::testing::write_message(peer.link, nt::Lane::Ops, payload); !sent) give_up(sent.error());
  }
  const bool full = nt::testing::wait_until([&] {
    const auto counts = nt::test_hook::inbox_counts(*pair.responder, peer.responder_id);
    return counts && counts->reliable == messages;
  }, std::chrono::seconds(60), "the inbox to fill", std::chrono::milliseconds(10));
  if (!full) give_up("the inbox did not fill");

  shell::WindowConfig main_window{.label = "main", .url = "selftest/bench.html", .title = "Zarvi",
                                  .size = {800, 600}, .min_size = std::nullopt};
  shell::AppConfig config{.assets = std::make_shared<context::CatalogAssetProvider>(context::embedded_asset_table()),
                          .windows = {main_window}};
  auto app = shell::AppBuilder()
                 .on_command([&pair](shell::App&, shell::Invocation& call) {
                   if (call.command() != "native_recv") return shell::Handled::No;
                   nt::native_recv_command(*pair.responder, call);
                   return shell::Handled::Yes;
                 })
                 .build(std::move(config));
  if (!app) give_up(app.error());
  shell::Window window = *(*app)->window("main");

  struct Call {
    double rss_before = 0;
    double cpu_before = 0;
    Clock::time_point start;
  } call;
  const std::string script = "const m = await window.__ZARVI__.invoke('native_recv', {sessionId: '" +
                             peer.responder_id +
                             "'}); return m.length + ' ' + m[0].lane + ' ' + m[m.length - 1].data.length;";
  // Once the page has loaded, and a second later.
  std::function<void()> on_loaded = [&] {
    window.evaluate("await new Promise(r => setTimeout(r, 1000)); return 'ready';", [&](Result<std::string> ready) {
      if (!ready) give_up(ready.error());
      call.rss_before = status_mib("VmRSS");
      reset_peak();
      call.cpu_before = main_thread_cpu_ms();
      call.start = Clock::now();
      window.evaluate(script, [&](Result<std::string> received) {
        const double wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - call.start).count();
        const double cpu_ms = main_thread_cpu_ms() - call.cpu_before;
        const double above = status_mib("VmHWM") - call.rss_before;
        if (!received) give_up(received.error());
        const double payload_mib = static_cast<double>(messages * nt::kNativeMaxPayload) / (1 << 20);
        std::printf("  page received: %s\n", received->c_str());
        std::printf("  resident before %.0f MiB, peak above it %.0f MiB = %.2f x the %.1f MiB payload (aim <= 3)\n",
                    call.rss_before, above, above / payload_mib, payload_mib);
        std::printf("  main thread CPU %.0f ms, call %.0f ms from invoke to the page's value\n", cpu_ms, wall_ms);
        (*app)->exit(0);
      });
    });
  };
  g_signal_connect(shell::native_webview(window), "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* start = static_cast<std::function<void()>*>(data);
                     if (event != WEBKIT_LOAD_FINISHED || !*start) return;
                     std::exchange(*start, nullptr)();
                   }),
                   &on_loaded);
  (*app)->run();
  return 0;
}

}  // namespace
}  // namespace zarvi::bench

int main(int argc, char** argv) {
  zarvi::base::install_terminate_handler();
  return zarvi::bench::run(argc, argv);
}
