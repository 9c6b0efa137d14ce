/*
 * Collects the parts of an application and turns them into an App. The setters only store; build()
 * starts GTK, fills an Impl, wraps it in the App and then initialises the plugins, builds the menu
 * and creates the windows, in that order, because these last steps work on a finished App. A
 * failed step returns its error and drops what was made so far. The parts are moved out, so one
 * build() uses the builder up.
 */
#include "shell/app_builder.h"

#include <gtk/gtk.h>

#include <string>

#include "base/terminate_handler.h"
#include "shell/app_impl.h"
#include "shell/app_scheme.h"
#include "shell/bridge_script.h"
#include "shell/console_forwarding.h"
#include "shell/main_thread.h"
#include "shell/web_context.h"

namespace zarvi::shell {

namespace {

Result<void> set_default_icon(const WindowIcon& icon) {
  // Widening first keeps the product from wrapping at 32 bits: 32x32 pixels need 4096 bytes, but
  // 32768x32768 need 4294967296, which would wrap to 0.
  const std::size_t expected = static_cast<std::size_t>(icon.width) * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) {
    return fail("the default window icon has " + std::to_string(icon.rgba.size()) + " bytes for " +
                std::to_string(icon.width) + "x" + std::to_string(icon.height) + " RGBA pixels");
  }
  // g_bytes_new copies the pixels, so the caller's span need not outlive this call. The rows are
  // packed, which makes the stride width * 4.
  GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width) * 4);
  g_bytes_unref(pixels);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
  return {};
}

}  // namespace

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  for (const std::unique_ptr<Plugin>& existing : plugins_) {
    if (existing->name() == plugin->name()) {
      base::fatal("zarvi: the plugin " + std::string(plugin->name()) + " is registered twice");
    }
  }
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::on_command(CommandHandler handler) {
  command_handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::access_check(AccessCheck check) {
  access_check_ = std::move(check);
  return *this;
}

AppBuilder& AppBuilder::menu(MenuFunction function) {
  menu_ = std::move(function);
  return *this;
}

AppBuilder& AppBuilder::on_menu_event(MenuEventHandler handler) {
  menu_event_ = std::move(handler);
  return *this;
}

Result<std::unique_ptr<App>> AppBuilder::build(AppConfig config) {
  if (gtk_init_check(nullptr, nullptr) == FALSE) return fail("cannot start GTK: no display could be opened");
  // Must come before any window is made, since create_window() and set_menu() stop the process on
  // a thread that is not the main one.
  mark_main_thread();
  if (config.default_icon) ZARVI_TRY(set_default_icon(*config.default_icon));

  auto impl = std::make_unique<App::Impl>();
  // Both bridge scripts are built from this token, and the scheme handler checks calls against the
  // same one, so it has to exist first.
  impl->token = ZARVI_TRY(IpcToken::generate());
  impl->bridge_script = bridge_script(impl->token, BridgeRoute::Messages);
  impl->popup_bridge_script = bridge_script(impl->token, BridgeRoute::FetchOnly);
  impl->console = console_forwarding_enabled() ? ConsoleForwarding::On : ConsoleForwarding::Off;
  impl->assets = std::move(config.assets);
  impl->identifier = std::move(config.identifier);
  impl->plugins = std::move(plugins_);
  impl->setup = std::move(setup_);
  impl->command_handler = std::move(command_handler_);
  impl->access_check = std::move(access_check_);
  impl->menu_event = std::move(menu_event_);
  impl->runtime = ZARVI_TRY(Runtime::create());
  impl->web_context = create_web_context(config.data_directory);
  if (config.web_processes == WebProcesses::Shared) {
    impl->process_keeper = create_process_keeper(impl->web_context.get());
  }
  // Registers the bare Impl pointer with the web context, so the context must exist by now. Moving
  // the unique_ptr below does not change the address.
  register_app_scheme(*impl);

  // The constructor is private, which rules out make_unique. From here on an early return runs
  // ~App, which destroys the windows already opened.
  std::unique_ptr<App> app(new App(std::move(states_), std::move(impl)));
  for (const std::unique_ptr<Plugin>& plugin : app->impl_->plugins) {
    const Result<void> ready = plugin->initialize(*app);
    if (!ready) return fail("plugin " + std::string(plugin->name()) + ": " + ready.error());
  }
  if (menu_) {
    MenuFunction build_menu = std::move(menu_);
    // Set before the loop below, so that the configured windows are created with the menu already
    // in place.
    ZARVI_TRY(app->set_menu(ZARVI_TRY(build_menu(*app))));
  }
  for (WindowConfig& window : config.windows) ZARVI_TRY(app->create_window(std::move(window)));
  return app;
}

}  // namespace zarvi::shell
