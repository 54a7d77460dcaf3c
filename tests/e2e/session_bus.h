// Talking to a tray over the session bus as a desktop's tray host does:
// calls, properties, and the rows of a dbusmenu.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace vx::testing {

// A private connection to the session bus; a test failure and nullptr if
// there is none.
GDBusConnection* connect_session();

// The reply of a method call; nullptr with a test failure on an error.
// Takes `parameters` if it is floating.
GVariant* call(GDBusConnection* bus, const std::string& destination, const std::string& path,
               const char* interface, const char* method, GVariant* parameters);

// The value of a property; nullptr with a test failure on an error.
GVariant* get_property(GDBusConnection* bus, const std::string& destination,
                       const std::string& path, const char* interface, const char* name);

struct MenuRow {
  int id = 0;
  std::string label;
  bool enabled = true;
  std::string type;  // "separator", or empty for a standard item
};

// The top-level rows of the dbusmenu at `destination` and `path`, read with
// GetLayout; empty with a test failure on an error.
std::vector<MenuRow> menu_rows(GDBusConnection* bus, const std::string& destination,
                               const std::string& path);

}  // namespace vx::testing
