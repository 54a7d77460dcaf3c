// The tray's context menu as a com.canonical.dbusmenu object, which the
// desktop's tray host reads and draws. Item ids are menu indexes + 1; id 0 is
// the root. Choices arrive as "clicked" events and are queued for the host.
#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/result.h"
#include "platform/linux/tray_gio.h"
#include "platform/tray_host.h"

namespace vx::platform {

class DbusMenu {
 public:
  static constexpr const char* kPath = "/MenuBar";

  explicit DbusMenu(std::vector<TrayMenuItem> items);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  // REQUIRES: the loop's context is the thread default; `connection`
  // outlives this object.
  Result<void, std::string> export_on(GDBusConnection* connection);

  // Changes one Text item and tells the host.
  void set_item(TrayItemIndex index, std::string_view label, bool enabled);

  bool has_selections() const { return !selections_.empty(); }
  std::vector<TrayItemIndex> take_selections() { return std::exchange(selections_, {}); }

 private:
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError**, gpointer self);

  void handle(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);
  bool known(gint32 id) const { return id >= 0 && static_cast<std::size_t>(id) <= items_.size(); }
  // Queues a selection iff `id` names an enabled Text item and `event` is a click.
  void on_event(gint32 id, const char* event);
  GVariant* layout(gint32 id, gint32 depth, const std::vector<std::string>& names) const;
  GVariant* properties(gint32 id, const std::vector<std::string>& names) const;
  void emit(const char* signal, GVariant* parameters);

  std::vector<TrayMenuItem> items_;
  std::vector<TrayItemIndex> selections_;
  guint32 revision_ = 1;
  gio::NodeInfo interfaces_;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
};

}  // namespace vx::platform
