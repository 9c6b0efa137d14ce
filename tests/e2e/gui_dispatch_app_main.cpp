// The program the dispatcher tests drive: the graphical run's managed state and main command
// dispatcher (the real ones) behind two windows on the stand-in web application, "main" and
// "other", so that the tests can call commands through the real IPC from either. Its arguments
// are handed to the desktop integration as launch arguments. The protocol is the self-test
// program's (harness/selftest_app.h): one JSON request per line on standard input ("eval"), one
// JSON line per answer or event ("loaded") on standard output. ZARVI_E2E_NEARBY_PEER="{id} {port}"
// enters a nearby peer at 127.0.0.1 with that native transport port, as discovery would;
// ZARVI_E2E_HOLD_READS="{file}" holds each desktop_read_file until that file exists.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/gui_launch_args.h"
#include "app/gui_state.h"
#include "base/terminate_handler.h"
#include "context/asset_table.h"
#include "context/catalog_asset_provider.h"
#include "context/identity.h"
#include "desktop_integration/desktop_events.h"
#include "desktop_integration/desktop_read_file_test_hook.h"
#include "desktop_integration/launch_args.h"
#include "e2e/gui_test_app.h"
#include "e2e/harness/app_side.h"
#include "nearby/nearby.h"
#include "nearby/nearby_test_hook.h"
#include "shell/app.h"
#include "shell/app_builder.h"

namespace zarvi::e2e {
namespace {

using nlohmann::json;

void serve_request(shell::App& app, const json& request) {
  const json id = request.value("id", json());
  std::optional<shell::Window> window = app.window(request.value("label", "main"));
  if (request.value("op", "") != "eval" || !window) {
    emit({{"id", id}, {"ok", false}, {"error", "only eval in an open window"}});
    return;
  }
  answer_eval(*window, request);
}

shell::WindowConfig window(std::string label) {
  shell::WindowConfig config;
  config.label = std::move(label);
  config.size = {640, 480};
  config.init_scripts.push_back(kGuiLoadReporter);
  return config;
}

void enter_nearby_peer() {
  const char* given = std::getenv("ZARVI_E2E_NEARBY_PEER");
  if (given == nullptr) return;
  std::istringstream words(given);
  std::string id;
  std::uint16_t port = 0;
  words >> id >> port;
  nearby::test_hook::insert_peer(*nearby::nearby_process(), id,
                                 nearby::NearbyPeer{.name = "Peer",
                                                    .kind = 'd',
                                                    .address = base::IpAddress::v4(127, 0, 0, 1),
                                                    .exchange_port = 1,
                                                    .transport_port = port});
}

// A read held this way is slow without being timed: it ends when the test says so (or after a
// minute, so that a test that never says so still ends).
void hold_reads(shell::App& app) {
  const char* given = std::getenv("ZARVI_E2E_HOLD_READS");
  if (given == nullptr) return;
  desktop_integration::test_hook::hold_reads(
      app.state<desktop_integration::DesktopEvents>(), [gate = std::filesystem::path(given)] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!std::filesystem::exists(gate) && std::chrono::steady_clock::now() < give_up) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      });
}

int run(int argc, char** argv) {
  enter_nearby_peer();
  const std::vector<std::string> launch_args(argv + 1, argv + argc);
  shell::AppConfig config;
  config.assets = std::make_shared<context::CatalogAssetProvider>(context::embedded_asset_table());
  config.windows = {window("main"), window("other")};
  // The graphical run's own, so that commands find its application-data folders.
  config.identifier = std::string(context::kIdentifier);
  shell::AppBuilder builder;
  app::manage_gui_state(builder);
  auto built = builder.on_command(handle_gui_test_command)
                   .setup([launch_args](shell::App& app) -> Result<void> {
                     hold_reads(app);
                     app::gui_handle_launch_args(app, launch_args, desktop_integration::process_working_folder());
                     serve_stdin_requests(app, serve_request);
                     return {};
                   })
                   .build(std::move(config));
  if (!built) {
    std::fprintf(stderr, "zarvi: error while building the dispatcher test app: %s\n", built.error().c_str());
    return 1;
  }
  (*built)->run();
}

}  // namespace
}  // namespace zarvi::e2e

int main(int argc, char** argv) {
  zarvi::base::install_terminate_handler();
  return zarvi::e2e::run(argc, argv);
}
