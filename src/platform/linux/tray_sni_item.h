// The org.kde.StatusNotifierItem object: the icon's image, title and
// tooltip, and the clicks that the desktop's tray host passes on.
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

class SniItem {
 public:
  static constexpr const char* kPath = "/StatusNotifierItem";

  SniItem(const TrayImage& image, std::string_view tooltip, std::string menu_path);
  ~SniItem();
  SniItem(const SniItem&) = delete;
  SniItem& operator=(const SniItem&) = delete;

  // REQUIRES: the loop's context is the thread default; `connection`
  // outlives this object.
  Result<void, std::string> export_on(GDBusConnection* connection);

  void set_tooltip(std::string_view tooltip);

  bool has_icon_events() const { return !icon_events_.empty(); }
  std::vector<TrayIconEvent> take_icon_events() { return std::exchange(icon_events_, {}); }

 private:
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError**, gpointer self);
  GVariant* property(std::string_view name) const;
  void clicked(TrayMouseButton button);

  GVariant* pixmaps_;  // a(iiay), owned
  std::string tooltip_;
  std::string menu_path_;
  std::vector<TrayIconEvent> icon_events_;
  gio::NodeInfo interfaces_;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
};

// The image as the ARGB32 pixels, in network byte order, of a
// StatusNotifierItem pixmap list with one entry.
GVariant* sni_pixmaps(const TrayImage& image);

}  // namespace vx::platform
