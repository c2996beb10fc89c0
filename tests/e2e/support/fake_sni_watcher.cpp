// A minimal org.kde.StatusNotifierWatcher on the session bus.
//
// Tray libraries only publish their StatusNotifierItem once a watcher exists and claims that a
// host is registered. This one accepts every registration and reports it on stdout, one line per
// event, so a test can find the item's bus name and object path and talk to it directly:
//   ready
//   item <bus-name> <object-path>
// It runs until killed or until the bus goes away.
#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kBusName = "org.kde.StatusNotifierWatcher";
constexpr const char* kObjectPath = "/StatusNotifierWatcher";
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

struct Watcher {
  std::vector<std::string> items;  // "<bus-name><object-path>", as the protocol lists them
};

// Items register either with an object path (the item lives at that path on the sender's
// connection) or with a bus name (the item lives at the protocol's default path).
std::pair<std::string, std::string> locate_item(const char* sender, const char* service) {
  if (service[0] == '/') return {sender, service};
  return {service, "/StatusNotifierItem"};
}

void on_method_call(GDBusConnection* connection, const char* sender, const char*, const char*,
                    const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                    gpointer user_data) {
  auto* watcher = static_cast<Watcher*>(user_data);
  const char* service = nullptr;
  g_variant_get(parameters, "(&s)", &service);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    auto [bus_name, path] = locate_item(sender, service);
    watcher->items.push_back(bus_name + path);
    std::printf("item %s %s\n", bus_name.c_str(), path.c_str());
    g_dbus_connection_emit_signal(connection, nullptr, kObjectPath, kBusName, "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", watcher->items.back().c_str()), nullptr);
  } else {
    std::printf("host %s\n", service);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* property,
                          GError** error, gpointer user_data) {
  auto* watcher = static_cast<Watcher*>(user_data);
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  if (g_strcmp0(property, "RegisteredStatusNotifierItems") == 0) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& item : watcher->items) g_variant_builder_add(&builder, "s", item.c_str());
    return g_variant_builder_end(&builder);
  }
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

const GDBusInterfaceVTable kVTable = {on_method_call, on_get_property, nullptr, {}};

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  if (!node) {
    std::fprintf(stderr, "fake-sni-watcher: bad interface description: %s\n", error->message);
    return 1;
  }
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "fake-sni-watcher: no session bus: %s\n", error->message);
    return 1;
  }
  Watcher watcher;
  if (!g_dbus_connection_register_object(bus, kObjectPath, node->interfaces[0], &kVTable, &watcher, nullptr,
                                         &error)) {
    std::fprintf(stderr, "fake-sni-watcher: cannot export the watcher: %s\n", error->message);
    return 1;
  }
  // Claimed synchronously so "ready" really means the name is ours: a tray started after that
  // line can never miss the watcher.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", kBusName, 0x4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, &error);
  guint32 result = 0;
  if (reply) g_variant_get(reply, "(u)", &result);
  if (result != 1 /* PRIMARY_OWNER */) {
    std::fprintf(stderr, "fake-sni-watcher: cannot own %s: %s\n", kBusName,
                 error ? error->message : "name already taken");
    return 1;
  }
  g_dbus_connection_emit_signal(bus, nullptr, kObjectPath, kBusName, "StatusNotifierHostRegistered", nullptr,
                                nullptr);
  std::printf("ready\n");

  g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect_swapped(bus, "closed", G_CALLBACK(g_main_loop_quit), loop);
  g_main_loop_run(loop);
  return 0;
}
