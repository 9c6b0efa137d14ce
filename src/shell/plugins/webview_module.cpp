/*
 * Lists the webviews, reports the size or position of one, and sets its zoom. invoke answers the
 * listing itself and passes the three other commands to run, which finds the target window by
 * label and then works on its GTK widget.
 */
#include "shell/plugins/webview_module.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/app.h"
#include "shell/window_impl.h"

namespace zarvi::shell::plugins {

namespace {

using nlohmann::json;

constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 10.0;

Result<json> run(App& app, std::string_view command, const Invocation& call) {
  const base::Args args = call.args();
  // Without a `label` the command acts on the webview that made the call.
  const std::string label =
      ZARVI_TRY(args.get<std::optional<std::string>>("label")).value_or(call.caller().webview_label);
  const std::optional<Window> window = app.window(label);
  // The order matters: the view pointer is looked at only after the window was found and is still
  // alive.
  if (!window || !window->impl()->alive() || window->impl()->view == nullptr) return fail("webview not found");
  GtkWidget* view = GTK_WIDGET(window->impl()->view);
  if (command == "set_webview_zoom") {
    const double value = ZARVI_TRY(args.get<double>("value"));
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(value >= kMinZoom && value <= kMaxZoom)) return fail("the zoom factor must be between 0.1 and 10");
    webkit_web_view_set_zoom_level(window->impl()->view, value);
    return json(nullptr);
  }
  GtkAllocation allocation{};
  gtk_widget_get_allocation(view, &allocation);
  if (command == "webview_size") return json{{"width", allocation.width}, {"height", allocation.height}};
  // What remains is webview_position, since invoke lets no other name through.
  return json{{"x", allocation.x}, {"y", allocation.y}};
}

class WebviewModule final : public Plugin {
 public:
  std::string_view name() const override { return "webview"; }

  Handled invoke(App& app, std::string_view command, Invocation& call) override {
    if (command == "get_all_webviews") {
      json all = json::array();
      // A window and its webview share one label here, so both fields carry the same text.
      for (const Window& window : app.windows()) all.push_back({{"label", window.label()}, {"windowLabel", window.label()}});
      call.responder().resolve(all);
      return Handled::Yes;
    }
    if (command != "set_webview_zoom" && command != "webview_size" && command != "webview_position") return Handled::No;
    call.responder().respond(run(app, command, call));
    return Handled::Yes;
  }
};

}  // namespace

std::unique_ptr<Plugin> webview_module() { return std::make_unique<WebviewModule>(); }

}  // namespace zarvi::shell::plugins
