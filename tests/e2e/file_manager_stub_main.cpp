// A stand-in desktop file manager for the reveal tests: owns org.freedesktop.FileManager1 on the
// session bus it is given and writes each ShowItems call to standard output as one line,
// "ShowItems" and the URIs, tab-separated. "ready" once the name is owned.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kInterface = R"XML(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)XML";

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  std::string line = method;
  if (std::string(method) == "ShowItems") {
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    const gchar* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) line += std::string("\t") + uri;
    g_variant_iter_free(uris);
  }
  say(line);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_bus(GDBusConnection* bus, const gchar*, gpointer data) {
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  auto* info = static_cast<GDBusNodeInfo*>(data);
  g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) { say("ready"); }

void on_name_lost(GDBusConnection*, const gchar*, gpointer) {
  say("name lost");
  std::exit(1);
}

}  // namespace

int main() {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                 on_name_lost, info, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
}
