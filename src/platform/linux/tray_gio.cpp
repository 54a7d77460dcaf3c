#include "platform/linux/tray_gio.h"

namespace vx::platform::gio {

std::string take_message(GError* error) {
  std::string message = error != nullptr ? error->message : "unknown failure";
  g_clear_error(&error);
  return message;
}

NodeInfo parse_interfaces(const char* xml) {
  GError* error = nullptr;
  NodeInfo info(g_dbus_node_info_new_for_xml(xml, &error));
  if (!info) {
    // The XML is a constant of this program: a parse failure is a bug.
    g_error("invalid introspection data: %s", take_message(error).c_str());
  }
  return info;
}

}  // namespace vx::platform::gio
