/*
 * Opens GTK's native save chooser for the "save" command and answers the call when the user is
 * done. The arguments are read first, so bad ones are rejected before a dialog exists. The command
 * returns while the chooser is still open; the responder travels with it in a heap record, and the
 * response signal resolves the call and frees both.
 */
#include "shell/plugins/dialog_plugin.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "shell/app.h"
#include "shell/main_thread.h"
#include "shell/plugins/dialog_save_request.h"
#include "shell/window_impl.h"

namespace zarvi::shell::plugins {

namespace {

// Plugins name their commands without the "plugin:dialog|" prefix in argument errors.
base::Args save_arguments(const Invocation& call) {
  // A raw byte body holds no JSON, and std::get would throw on it, so it takes a separate path.
  if (call.has_raw_body()) return base::Args::bytes_payload("save");
  return base::Args("save", std::get<nlohmann::json>(call.payload()));
}

// The chooser and the answer it owes; freed when the chooser answers.
struct PendingSave {
  GtkFileChooserNative* chooser = nullptr;
  Responder responder;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes over the record made in invoke, so it is freed on every way out.
  std::unique_ptr<PendingSave> pending(static_cast<PendingSave*>(data));
  run_loop_callback("dialog response", [&] {
    if (response == GTK_RESPONSE_ACCEPT) {
      gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      if (file != nullptr) {
        pending->responder.resolve(std::string(file));
        g_free(file);
      } else {
        // An accepted choice without a local file name is answered like a cancel, so the page
        // always gets a path or null.
        pending->responder.resolve(nullptr);
      }
    } else {
      pending->responder.resolve(nullptr);
    }
  });
  // Drops the reference from the chooser's creation, after the last use of the dialog.
  g_object_unref(pending->chooser);
}

// An existing directory is only opened. Otherwise "/tmp/a.png" opens "/tmp" and suggests "a.png",
// while a bare "a.png" only suggests the name. The error argument keeps the directory check from
// throwing.
void apply_default_path(GtkFileChooser* chooser, const std::string& default_path) {
  const std::filesystem::path path(default_path);
  std::error_code error;
  if (path.is_absolute() && std::filesystem::is_directory(path, error)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (path.is_absolute() && path.has_parent_path()) {
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  }
  if (path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
}

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }

  Handled invoke(App& app, std::string_view command, Invocation& call) override {
    if (command != "save") return Handled::No;
    const Result<SaveRequest> request = read_save_request(save_arguments(call));
    if (!request) {
      call.responder().reject(request.error());
      return Handled::Yes;
    }
    GtkWindow* parent = nullptr;
    // Without a living calling window the dialog simply has no parent.
    if (const std::optional<Window> window = app.window(call.caller().window_label)) {
      if (window->impl()->alive()) parent = GTK_WINDOW(window->impl()->toplevel);
    }
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        request->title.value_or("Save").c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
    if (request->default_path) apply_default_path(as_chooser, *request->default_path);
    for (const SaveFilter& filter : request->filters) {
      GtkFileFilter* gtk_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
      for (const std::string& extension : filter.extensions) {
        gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
      }
      // The chooser takes ownership of the filter.
      gtk_file_chooser_add_filter(as_chooser, gtk_filter);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // The responder moves out of the call because the answer comes after invoke has returned.
    auto* pending = new PendingSave{.chooser = chooser, .responder = std::move(call.responder())};
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return Handled::Yes;
  }
};

}  // namespace

std::unique_ptr<Plugin> dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace zarvi::shell::plugins
