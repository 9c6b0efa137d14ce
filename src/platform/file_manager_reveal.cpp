#include "platform/file_manager_reveal.h"

#include <gio/gio.h>

#include <memory>

namespace zarvi::platform {

namespace {

constexpr const char* kFileManager = "org.freedesktop.FileManager1";
// Long only on a bus daemon that hangs; a healthy one answers NameHasOwner at once.
constexpr int kNameQueryTimeoutMs = 2000;

struct Unref {
  void operator()(GDBusConnection* c) const { g_object_unref(c); }
  void operator()(GVariant* v) const { g_variant_unref(v); }
  void operator()(gchar* text) const { g_free(text); }
  void operator()(GError* error) const { g_error_free(error); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

// A connection of our own rather than the process-wide shared one: that one ends the process when
// the bus goes away, and its lifetime belongs to whoever else uses it.
Owned<GDBusConnection> connect_session_bus() {
  GError* raw_error = nullptr;
  Owned<gchar> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  Owned<GError> error(raw_error);
  if (!address) return nullptr;
  raw_error = nullptr;
  Owned<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw_error));
  error.reset(raw_error);
  return bus;
}

bool name_has_owner(GDBusConnection* bus, const char* name) {
  GError* raw_error = nullptr;
  Owned<GVariant> reply(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kNameQueryTimeoutMs,
                                                    nullptr, &raw_error));
  const Owned<GError> error(raw_error);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned != FALSE;
}

}  // namespace

FileManagerReached show_in_file_manager(const std::filesystem::path& file) {
  const Owned<GDBusConnection> bus = connect_session_bus();
  if (!bus || !name_has_owner(bus.get(), kFileManager)) return FileManagerReached::No;

  GError* raw_error = nullptr;
  const Owned<gchar> uri(g_filename_to_uri(file.c_str(), nullptr, &raw_error));
  const Owned<GError> error(raw_error);
  if (!uri) return FileManagerReached::No;
  const gchar* uris[] = {uri.get(), nullptr};
  // Without a callback the call goes out marked as expecting no reply.
  g_dbus_connection_call(bus.get(), kFileManager, "/org/freedesktop/FileManager1", kFileManager, "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                         nullptr);
  // The message must leave before the connection is dropped; this waits for the write only.
  if (!g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr)) return FileManagerReached::No;
  return FileManagerReached::Yes;
}

}  // namespace zarvi::platform
