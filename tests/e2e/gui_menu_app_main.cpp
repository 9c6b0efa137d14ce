// The program the menu and presentation tests drive: the graphical run's application menu, its
// menu-event handler, main command dispatcher, access check and presentation handlers (the real
// ones) on one window "main" showing a page of the stand-in web application. The protocol is the
// self-test program's (harness/selftest_app.h): one JSON request per line on standard input
// ("eval", "windows", "destroy"), one JSON line per answer or event ("loaded") on standard output.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "app/gui_run.h"
#include "app/gui_state.h"
#include "app/presentation.h"
#include "base/terminate_handler.h"
#include "context/asset_table.h"
#include "context/catalog_asset_provider.h"
#include "context/identity.h"
#include "e2e/access_selftest_setup.h"
#include "e2e/gui_test_app.h"
#include "e2e/harness/app_side.h"
#include "shell/app.h"
#include "shell/app_builder.h"

namespace zarvi::e2e {
namespace {

using nlohmann::json;

void serve_request(shell::App& app, const json& request) {
  const json id = request.value("id", json());
  const std::string op = request.value("op", "");
  if (op == "windows") {
    json labels = json::array();
    for (const shell::Window& w : app.windows()) labels.push_back({{"label", w.label()}});
    return emit({{"id", id}, {"ok", true}, {"value", labels}});
  }
  std::optional<shell::Window> window = app.window(request.value("label", "main"));
  if (!window) return emit({{"id", id}, {"ok", false}, {"error", "no such window"}});
  if (op == "destroy") {
    const Result<void> done = window->destroy();
    return emit({{"id", id}, {"ok", done.has_value()}, {"value", nullptr}});
  }
  if (op != "eval") return emit({{"id", id}, {"ok", false}, {"error", "unknown op"}});
  answer_eval(*window, request);
}

int run() {
  shell::AppConfig config;
  config.assets = std::make_shared<context::CatalogAssetProvider>(context::embedded_asset_table());
  config.identifier = std::string(context::kIdentifier);
  shell::AppBuilder builder;
  app::manage_gui_state(builder);
  if (const Result<void> access = add_context_access(builder); !access) {
    std::fprintf(stderr, "zarvi: %s\n", access.error().c_str());
    return 1;
  }
  auto built = builder.menu(app::build_initial_menu)
                   .on_menu_event(app::menu_event_shim)
                   .on_command(handle_gui_test_command)
                   .setup([](shell::App& app) -> Result<void> {
                     shell::WindowConfig main{.label = "main", .url = "selftest/index.html", .title = "Zarvi menu test",
                                              .size = {640, 480}};
                     main.init_scripts.push_back(kGuiLoadReporter);
                     std::ignore = ZARVI_TRY(app.create_window(std::move(main), app::presentation_opener_handlers(app)));
                     serve_stdin_requests(app, serve_request);
                     return {};
                   })
                   .build(std::move(config));
  if (!built) {
    std::fprintf(stderr, "zarvi: error while building the menu test app: %s\n", built.error().c_str());
    return 1;
  }
  (*built)->run();
}

}  // namespace
}  // namespace zarvi::e2e

int main() {
  zarvi::base::install_terminate_handler();
  return zarvi::e2e::run();
}
