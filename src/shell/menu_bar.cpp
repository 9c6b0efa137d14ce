/*
 * Turns a Menu into GTK widgets on one window and routes their activation back to the application.
 * Builder gives each plain, check or native item an ItemContext that points to the bar's shared
 * BarContext; a click and a bound accelerator both end in on_activate, which runs native actions
 * at once and posts the rest to the main loop. check_menu has to come first if a bad accelerator
 * is to be reported, because the builder leaves it out silently. Installing again replaces the bar
 * and its accelerator group together.
 */
#include "shell/menu_bar.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

#include "shell/main_thread.h"

namespace zarvi::shell {

namespace {

// Marks a toplevel whose key handler is connected already, so that replacing the bar does not add
// a second one.
constexpr const char* kMenuKeyWatched = "zarvi-menu-key-watched";

// What the items of one installed menu bar call; lives as long as the bar.
struct BarContext {
  MenuBarActions actions;
  std::weak_ptr<WindowImpl> window;
};

// The native flag decides which field counts: action when it is true, id when it is false.
struct ItemContext {
  BarContext* bar = nullptr;
  std::string id;
  NativeAction action = NativeAction::Quit;
  bool native = false;
};

// Null for the two actions that are no editing command; run_native deals with both before it asks.
const char* editing_command(NativeAction action) {
  switch (action) {
    case NativeAction::Undo: return WEBKIT_EDITING_COMMAND_UNDO;
    case NativeAction::Redo: return WEBKIT_EDITING_COMMAND_REDO;
    case NativeAction::Cut: return WEBKIT_EDITING_COMMAND_CUT;
    case NativeAction::Copy: return WEBKIT_EDITING_COMMAND_COPY;
    case NativeAction::Paste: return WEBKIT_EDITING_COMMAND_PASTE;
    case NativeAction::SelectAll: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    case NativeAction::Quit:
    case NativeAction::Minimize: break;
  }
  return nullptr;
}

// Quit needs no window, so it is handled before the lock; the other actions are dropped silently
// when the window is gone.
void run_native(BarContext& bar, NativeAction action) {
  if (action == NativeAction::Quit) {
    if (bar.actions.on_quit) bar.actions.on_quit();
    return;
  }
  const std::shared_ptr<WindowImpl> window = bar.window.lock();
  if (!window || !window->alive()) return;
  if (action == NativeAction::Minimize) {
    gtk_window_iconify(GTK_WINDOW(window->toplevel));
    return;
  }
  webkit_web_view_execute_editing_command(window->view, editing_command(action));
}

void on_activate(GtkMenuItem* /*item*/, gpointer data) {
  const auto* item = static_cast<const ItemContext*>(data);
  BarContext* bar = item->bar;
  if (item->native) {
    run_native(*bar, item->action);
    return;
  }
  // After the click's own signal: the handler may well replace this very menu bar.
  post_to_main([on_item = bar->actions.on_item, id = item->id] {
    // Runs from copies of the handler and the id, since the bar and its contexts may be destroyed
    // by then.
    if (on_item) on_item(id);
  });
}

struct Builder {
  BarContext* bar;
  GtkAccelGroup* accelerators;

  void accelerate(GtkWidget* widget, const std::optional<std::string>& accelerator) {
    if (!accelerator) return;
    // Checked by check_menu before anything was built.
    const Result<std::string> text = gtk_accelerator_text(*accelerator);
    guint key = 0;
    GdkModifierType modifiers{};
    if (text) gtk_accelerator_parse(text->c_str(), &key, &modifiers);
    // A key of 0 is how GTK reports a text it cannot parse; the item then stays without an
    // accelerator.
    if (key == 0) return;
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
    // Set by hand, because the accelerator is connected to a closure of its own and the label
    // would not find it through the item.
    if (GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
    // Shown only: the page's own editing keys must reach the page.
    if (takes_editing_key(*text)) return;
    // Bound to the window, not to the item: a hidden menu bar's items take no accelerators.
    GClosure* closure = g_cclosure_new(G_CALLBACK(+[](GtkAccelGroup*, GObject*, guint, GdkModifierType,
                                                      gpointer item) -> gboolean {
                                         gtk_menu_item_activate(GTK_MENU_ITEM(item));
                                         // Tells GTK that the key is used up, so it goes no
                                         // further.
                                         return TRUE;
                                       }),
                                       widget, nullptr);
    // The group takes over the new closure, which holds the item as a bare pointer, so the group
    // must leave the window together with the bar.
    gtk_accel_group_connect(accelerators, key, modifiers, GTK_ACCEL_VISIBLE, closure);
  }

  void connect(GtkWidget* widget, ItemContext item) {
    item.bar = bar;
    // The destroy notify frees the context when the handler goes away with its widget.
    g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate), new ItemContext(std::move(item)),
                          [](gpointer data, GClosure*) { delete static_cast<ItemContext*>(data); },
                          static_cast<GConnectFlags>(0));
  }

  GtkWidget* widget(const MenuEntry& entry) {
    switch (entry.kind) {
      case MenuEntry::Kind::Separator: return gtk_separator_menu_item_new();
      case MenuEntry::Kind::Item: {
        GtkWidget* w = gtk_menu_item_new_with_label(entry.item.text.c_str());
        accelerate(w, entry.item.accelerator);
        connect(w, {.bar = nullptr, .id = entry.item.id, .action = NativeAction::Quit, .native = false});
        return w;
      }
      case MenuEntry::Kind::Check: {
        GtkWidget* w = gtk_check_menu_item_new_with_label(entry.check.text.c_str());
        // Before the handler is connected: setting the mark is no click.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), entry.check.checked == Checked::Yes);
        connect(w, {.bar = nullptr, .id = entry.check.id, .action = NativeAction::Quit, .native = false});
        return w;
      }
      case MenuEntry::Kind::Native: {
        GtkWidget* w = gtk_menu_item_new_with_label(entry.native.text.c_str());
        accelerate(w, entry.native.accelerator);
        connect(w, {.bar = nullptr, .id = {}, .action = entry.native.action, .native = true});
        return w;
      }
      case MenuEntry::Kind::Submenu: {
        GtkWidget* w = gtk_menu_item_new_with_label(entry.submenu.text.c_str());
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
        for (const MenuEntry& child : entry.submenu.entries) gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget(child));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), menu);
        return w;
      }
    }
    return gtk_separator_menu_item_new();
  }
};

// Walks the tree depth first and stops at the first bad accelerator; check items carry none. The
// parse is the same test that Builder::accelerate makes, so what passes here is not dropped there.
Result<void> check_entries(const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& entry : entries) {
    std::optional<std::string> accelerator;
    if (entry.kind == MenuEntry::Kind::Item) accelerator = entry.item.accelerator;
    if (entry.kind == MenuEntry::Kind::Native) accelerator = entry.native.accelerator;
    if (accelerator) {
      const std::string text = ZARVI_TRY(gtk_accelerator_text(*accelerator));
      guint key = 0;
      GdkModifierType modifiers{};
      gtk_accelerator_parse(text.c_str(), &key, &modifiers);
      if (key == 0) return fail("the accelerator `" + *accelerator + "` is not one GTK knows");
    }
    if (entry.kind == MenuEntry::Kind::Submenu) ZARVI_TRY(check_entries(entry.submenu.entries));
  }
  return {};
}

}  // namespace

Result<void> check_menu(const Menu& menu) { return check_entries(menu.entries); }

void install_menu_bar(const std::shared_ptr<WindowImpl>& shared, const Menu& menu, const MenuBarActions& actions) {
  WindowImpl& window = *shared;
  if (!window.alive() || window.box == nullptr) return;
  GtkWindow* toplevel = GTK_WINDOW(window.toplevel);
  // Destroying the old bar runs its destroy handler, connected at the end of this function, which
  // sets menu_bar to null.
  if (window.menu_bar != nullptr) gtk_widget_destroy(window.menu_bar);
  if (window.accelerators) gtk_window_remove_accel_group(toplevel, window.accelerators.get());

  window.accelerators = GObjectRef<GtkAccelGroup>::adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(toplevel, window.accelerators.get());
  GtkWidget* bar = gtk_menu_bar_new();
  auto* context = new BarContext{.actions = actions, .window = shared};
  // The bar owns the context and frees it when it is finalised, which comes after the destroy
  // signal that still reads it.
  g_object_set_data_full(G_OBJECT(bar), "zarvi-menu-bar", context,
                         [](gpointer data) { delete static_cast<BarContext*>(data); });
  Builder builder{.bar = context, .accelerators = window.accelerators.get()};
  for (const MenuEntry& entry : menu.entries) gtk_menu_shell_append(GTK_MENU_SHELL(bar), builder.widget(entry));
  // Before the new bar joins the window: the bar's own menu-key handler must come after this one.
  if (g_object_get_data(G_OBJECT(window.toplevel), kMenuKeyWatched) == nullptr) {
    g_object_set_data(G_OBJECT(window.toplevel), kMenuKeyWatched, GINT_TO_POINTER(1));
    g_signal_connect(window.toplevel, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
                       // The menu key shows the bar; GTK's own handler then opens its first menu.
                       auto* impl = static_cast<WindowImpl*>(data);
                       // The mask leaves out Caps Lock and Num Lock, so F10 works with either on,
                       // while Shift+F10 does not show the bar.
                       if (event->keyval == GDK_KEY_F10 && (event->state & gtk_accelerator_get_default_mod_mask()) == 0 &&
                           impl->menu_bar != nullptr) {
                         gtk_widget_show(impl->menu_bar);
                       }
                       return FALSE;
                     }),
                     &window);
  }
  gtk_box_pack_start(GTK_BOX(window.box), bar, FALSE, FALSE, 0);
  // pack_start puts the bar after the children already packed there; position 0 moves it in front
  // of them.
  gtk_box_reorder_child(GTK_BOX(window.box), bar, 0);
  gtk_widget_show_all(bar);
  // Only the bar itself is hidden again; its items stay marked visible, so one gtk_widget_show
  // brings back the whole.
  gtk_widget_hide(bar);
  g_signal_connect(bar, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) { gtk_widget_hide(GTK_WIDGET(shell)); }),
                   nullptr);
  window.menu_bar = bar;
  g_signal_connect(bar, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                     const std::shared_ptr<WindowImpl> impl = static_cast<BarContext*>(data)->window.lock();
                     // Cleared only while it still names this bar, so a late signal cannot wipe
                     // out a successor.
                     if (impl && impl->menu_bar == w) impl->menu_bar = nullptr;
                   }),
                   context);

}

}  // namespace zarvi::shell
