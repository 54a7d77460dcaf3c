/*
 * Connects C++ objects to GDBus: an ExportedObject parses its interface description when
 * constructed, is registered by export_on() and withdraws itself on destruction. GDBus calls back
 * through static functions that get the object as user data and pass the call to the derived
 * class. Signals go out through emit(), which drops them until the export has succeeded.
 */
#include "platform/linux/tray_gio.h"

namespace vx::platform::gio {

std::string take_message(GError* error) {
  // Copied before the error that owns the text is freed.
  std::string message = error != nullptr ? error->message : "unknown failure";
  g_clear_error(&error);
  return message;
}

NodeInfo parse_interfaces(const char* xml) {
  GError* error = nullptr;
  // On failure g_error() ends the process, so callers get a usable description.
  NodeInfo info(g_dbus_node_info_new_for_xml(xml, &error));
  if (!info) {
    // The XML is a constant of this program: a parse failure is a bug.
    g_error("invalid introspection data: %s", take_message(error).c_str());
  }
  return info;
}

ExportedObject::ExportedObject(const char* path, const char* interface, const char* introspection)
    : path_(path), interface_(interface), interfaces_(parse_interfaces(introspection)) {}

ExportedObject::~ExportedObject() {
  // Zero is never a valid registration, so it marks an object that was not exported.
  if (registration_ != 0) {
    g_dbus_connection_unregister_object(connection_, registration_);
  }
}

Result<void, std::string> ExportedObject::export_on(GDBusConnection* connection,
                                                    std::string_view what) {
  // The null entry is the property setter: properties are read-only.
  static const GDBusInterfaceVTable vtable = {
      &ExportedObject::on_method_call, &ExportedObject::on_get_property, nullptr, {}};
  GError* error = nullptr;
  // Registers `this` by address, so the object must stay in place until its destructor unregisters
  // it. Only the first interface of the description is used.
  registration_ = g_dbus_connection_register_object(connection, path_, interfaces_->interfaces[0],
                                                    &vtable, this, nullptr, &error);
  if (registration_ == 0) {
    return err("cannot export the " + std::string(what) + ": " + take_message(error));
  }
  connection_ = connection;
  return {};
}

void ExportedObject::emit(const char* signal, GVariant* parameters) {
  if (connection_ == nullptr) {
    if (parameters != nullptr) {
      // Callers hand over a floating value; sinking and releasing it frees it as sending would
      // have.
      g_variant_unref(g_variant_ref_sink(parameters));
    }
    return;
  }
  // A signal nobody can receive any more is not worth reporting.
  g_dbus_connection_emit_signal(connection_, nullptr, path_, interface_, signal, parameters,
                                nullptr);
}

void ExportedObject::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation, gpointer self) {
  static_cast<ExportedObject*>(self)->method_call(method, parameters, invocation);
}

GVariant* ExportedObject::on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                          const gchar*, const gchar* property, GError**,
                                          gpointer self) {
  // The floating value returned is taken over by GDBus.
  return static_cast<const ExportedObject*>(self)->property(property);
}

}  // namespace vx::platform::gio
