/*
 * Makes synchronous D-Bus calls through GIO and unpacks their replies for tests. Property reads
 * and menu reads both go through `call`, which reports a failure as a non-fatal expectation, so
 * its callers still have to check for nullptr before unpacking. Connections and variants that are
 * returned belong to the caller, who must unref them.
 */
#include "e2e/session_bus.h"

#include <gtest/gtest.h>

namespace vx::testing {

GDBusConnection* connect_session() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  EXPECT_NE(address, nullptr) << (error ? error->message : "");
  g_clear_error(&error);
  if (address == nullptr) {
    return nullptr;
  }
  // The message-bus flag makes GIO send the initial Hello, which gives the connection its unique
  // name; the bus accepts no other calls before it.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  EXPECT_NE(connection, nullptr) << (error ? error->message : "");
  g_clear_error(&error);
  g_free(address);
  return connection;
}

// Blocks for at most 10 seconds. The reply is the whole tuple of out arguments, of whatever type,
// because no expected type is passed.
GVariant* call(GDBusConnection* bus, const std::string& destination, const std::string& path,
               const char* interface, const char* method, GVariant* parameters) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, destination.c_str(), path.c_str(), interface,
                                                method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                10000, nullptr, &error);
  EXPECT_NE(reply, nullptr) << destination << path << " " << method << ": "
                            << (error ? error->message : "");
  g_clear_error(&error);
  return reply;
}

GVariant* get_property(GDBusConnection* bus, const std::string& destination,
                       const std::string& path, const char* interface, const char* name) {
  GVariant* reply = call(bus, destination, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", interface, name));
  if (reply == nullptr) {
    return nullptr;
  }
  GVariant* value = nullptr;
  // Unboxes the variant and takes a reference of its own, so the value outlives the reply released
  // next.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

std::vector<MenuRow> menu_rows(GDBusConnection* bus, const std::string& destination,
                               const std::string& path) {
  // Parent 0 is the root, depth -1 asks for all levels, and the empty name list asks for all
  // properties.
  GVariant* layout = call(bus, destination, path, "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (layout == nullptr) {
    return {};
  }
  // The reply is `(u(ia{sv}av))`: child 1 is the root item, and child 2 of that is its array of
  // boxed children.
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  std::vector<MenuRow> rows;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    MenuRow row;
    GVariant* props = nullptr;
    g_variant_get(child, "(i@a{sv}av)", &row.id, &props, nullptr);
    const gchar* text = nullptr;
    // `&s` borrows the string from `props`, so it must be copied into the row before `props` is
    // released.
    if (g_variant_lookup(props, "label", "&s", &text)) {
      row.label = text;
    }
    // A lookup that finds nothing leaves the variable untouched, so an item without this property
    // counts as enabled.
    gboolean enabled = TRUE;
    g_variant_lookup(props, "enabled", "b", &enabled);
    row.enabled = enabled != FALSE;
    if (g_variant_lookup(props, "type", "&s", &text)) {
      row.type = text;
    }
    rows.push_back(std::move(row));
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(layout);
  return rows;
}

}  // namespace vx::testing
