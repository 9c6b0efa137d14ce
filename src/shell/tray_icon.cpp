/*
 * Shows a tray icon with a menu through an indicator library opened at run time, and encodes raw
 * pixels as PNG. Creation resolves the library's functions, builds the GTK menu, then gives the
 * menu to the indicator and activates it. A click travels from GTK's activate signal through the
 * item's own binding to one callback that the items share. The PNG encoder stands apart and uses
 * none of the icon's state.
 */
#include "shell/tray_icon.h"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <utility>

#include "shell/main_thread.h"

namespace zarvi::shell {

namespace {

// The few entry points we use, declared as the library's C header has them; the library is
// opened at run time, so its development files are not needed to build.
using AppIndicator = void;
constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusActive = 1;
using IndicatorNewWithPath = AppIndicator* (*)(const char* id, const char* icon_name, int category,
                                               const char* icon_theme_path);
using IndicatorSetStatus = void (*)(AppIndicator*, int status);
using IndicatorSetMenu = void (*)(AppIndicator*, GtkMenu*);
using IndicatorSetTitle = void (*)(AppIndicator*, const char* title);
using IndicatorSetIconFull = void (*)(AppIndicator*, const char* icon_name, const char* icon_desc);

constexpr const char* kLibraryName = "libayatana-appindicator3.so.1";

struct IndicatorLibrary {
  void* handle = nullptr;
  IndicatorNewWithPath new_with_path = nullptr;
  IndicatorSetStatus set_status = nullptr;
  IndicatorSetMenu set_menu = nullptr;
  IndicatorSetTitle set_title = nullptr;
  IndicatorSetIconFull set_icon_full = nullptr;
};

// F is deduced from the field passed as `into`, so the cast takes the signature declared for that
// field. False means the library lacks the symbol.
template <class F>
bool resolve(void* handle, const char* name, F& into) {
  into = reinterpret_cast<F>(::dlsym(handle, name));
  return into != nullptr;
}

// Kept open for the life of the process once a tray was made from it (its GTypes stay registered).
Result<IndicatorLibrary> open_indicator_library() {
  IndicatorLibrary lib;
  lib.handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (lib.handle == nullptr) return fail(std::string(TrayIcon::kLibraryMissing));
  // The chain stops at the first missing symbol, so a returned table has each pointer set and
  // create() calls them without null checks.
  if (!resolve(lib.handle, "app_indicator_new_with_path", lib.new_with_path) ||
      !resolve(lib.handle, "app_indicator_set_status", lib.set_status) ||
      !resolve(lib.handle, "app_indicator_set_menu", lib.set_menu) ||
      !resolve(lib.handle, "app_indicator_set_title", lib.set_title) ||
      !resolve(lib.handle, "app_indicator_set_icon_full", lib.set_icon_full)) {
    ::dlclose(lib.handle);
    return fail(std::string(TrayIcon::kLibraryMissing));
  }
  return lib;
}

// What one menu item's "activate" handler holds; freed with the item.
struct ItemBinding {
  // A copy, because the spec's items are gone once create() has returned.
  std::string id;
  std::shared_ptr<std::function<void(std::string_view)>> on_item;
};

}  // namespace

struct TrayIcon::Impl {
  IndicatorLibrary lib;
  GtkWidget* menu = nullptr;           // owned (a reference we sank)
  AppIndicator* indicator = nullptr;   // owned
  std::shared_ptr<std::function<void(std::string_view)>> on_item;
};

TrayIcon::TrayIcon(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}

TrayIcon::~TrayIcon() {
  // The indicator goes first, while the menu it was given still exists. Destroying the menu then
  // destroys its items and so frees their bindings, and the last unref gives up the reference sunk
  // in create().
  if (impl_->indicator != nullptr) g_object_unref(impl_->indicator);
  if (impl_->menu != nullptr) {
    gtk_widget_destroy(impl_->menu);
    g_object_unref(impl_->menu);
  }
  // The library stays loaded: its types are registered with GObject for good.
}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(TrayIconSpec spec) {
  auto impl = std::make_unique<Impl>();
  impl->lib = ZARVI_TRY(open_indicator_library());
  impl->on_item = std::make_shared<std::function<void(std::string_view)>>(std::move(spec.on_item));

  impl->menu = gtk_menu_new();
  // A new menu has only a floating reference; sinking it makes that reference ours, to be released
  // in the destructor.
  g_object_ref_sink(impl->menu);
  for (const TrayMenuItem& item : spec.items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    auto* binding = new ItemBinding{.id = item.id, .on_item = impl->on_item};
    // The binding is deleted by the closure's destroy notify, so it lives as long as the
    // connection and needs no other owner.
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          const auto* bound = static_cast<ItemBinding*>(data);
          run_loop_callback("the tray menu", [bound] {
            // Calling an empty std::function would throw, so without a callback a click does
            // nothing.
            if (*bound->on_item) (*bound->on_item)(bound->id);
          });
        }),
        binding, [](gpointer data, GClosure*) { delete static_cast<ItemBinding*>(data); }, GConnectFlags{});
    // GTK widgets start hidden, and a hidden item would not appear in the menu.
    gtk_widget_show(widget);
    gtk_menu_shell_append(GTK_MENU_SHELL(impl->menu), widget);
  }

  impl->indicator = impl->lib.new_with_path(spec.id.c_str(), spec.icon_name.c_str(), kCategoryApplicationStatus,
                                            spec.icon_folder.c_str());
  if (impl->indicator == nullptr) return fail("the tray icon could not be created");
  impl->lib.set_icon_full(impl->indicator, spec.icon_name.c_str(), spec.tooltip.c_str());
  // An indicator has no tooltip of its own; its title is what hosts show on hover.
  impl->lib.set_title(impl->indicator, spec.tooltip.c_str());
  impl->lib.set_menu(impl->indicator, GTK_MENU(impl->menu));
  // Activated last, so that icon, title and menu are already set.
  impl->lib.set_status(impl->indicator, kStatusActive);
  return std::unique_ptr<TrayIcon>(new TrayIcon(std::move(impl)));
}

Result<std::string> encode_rgba_png(std::string_view rgba, std::uint32_t width, std::uint32_t height) {
  // The pixbuf will read height rows of width * 4 bytes, so the size must match exactly: 2x3
  // pixels need 2 * 3 * 4 = 24 bytes. Widening the width first makes the multiplication run in
  // size_t.
  if (width == 0 || height == 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) {
    return fail("the icon has " + std::to_string(rgba.size()) + " bytes for " + std::to_string(width) + "x" +
                std::to_string(height) + " RGBA pixels");
  }
  GBytes* pixels = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                                static_cast<int>(height), static_cast<int>(width) * 4);
  // The pixbuf holds its own reference to the bytes.
  g_bytes_unref(pixels);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string why = error != nullptr ? error->message : "no reason given";
    if (error != nullptr) g_error_free(error);
    return fail("could not encode the icon as PNG: " + why);
  }
  // PNG data contains zero bytes, so the length must be given.
  std::string png(buffer, size);
  g_free(buffer);
  return png;
}

}  // namespace zarvi::shell
