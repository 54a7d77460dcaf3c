// The tray's context menu as a com.canonical.dbusmenu object, which the
// desktop's tray host reads and draws. Item ids are menu indexes + 1; id 0 is
// the root. Choices arrive as "clicked" events and are queued for the host.
#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/tray_gio.h"
#include "platform/tray_host.h"

namespace vx::platform {

class DbusMenu : public gio::ExportedObject {
 public:
  static constexpr const char* kPath = "/MenuBar";

  explicit DbusMenu(std::vector<TrayMenuItem> items);

  // Changes one Text item and tells the host.
  void set_item(TrayItemIndex index, std::string_view label, bool enabled);

  bool has_selections() const { return !selections_.empty(); }
  std::vector<TrayItemIndex> take_selections() { return std::exchange(selections_, {}); }

 private:
  void method_call(std::string_view method, GVariant* parameters,
                   GDBusMethodInvocation* invocation) override;
  GVariant* property(std::string_view name) const override;
  bool known(gint32 id) const { return id >= 0 && static_cast<std::size_t>(id) <= items_.size(); }
  // Queues a selection iff `id` names an enabled Text item and `event` is a click.
  void on_event(gint32 id, const char* event);
  GVariant* layout(gint32 id, gint32 depth, const std::vector<std::string>& names) const;
  GVariant* properties(gint32 id, const std::vector<std::string>& names) const;

  std::vector<TrayMenuItem> items_;
  std::vector<TrayItemIndex> selections_;
  guint32 revision_ = 1;
};

}  // namespace vx::platform
