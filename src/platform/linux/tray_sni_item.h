// The org.kde.StatusNotifierItem object: the icon's image, title and
// tooltip, and the clicks that the desktop's tray host passes on.
#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/tray_gio.h"
#include "platform/tray_host.h"

namespace vx::platform {

class SniItem : public gio::ExportedObject {
 public:
  static constexpr const char* kPath = "/StatusNotifierItem";

  SniItem(const TrayImage& image, std::string_view tooltip, std::string menu_path);
  ~SniItem() override;

  void set_tooltip(std::string_view tooltip);

  bool has_icon_events() const { return !icon_events_.empty(); }
  std::vector<TrayIconEvent> take_icon_events() { return std::exchange(icon_events_, {}); }

 private:
  void method_call(std::string_view method, GVariant* parameters,
                   GDBusMethodInvocation* invocation) override;
  GVariant* property(std::string_view name) const override;
  void clicked(TrayMouseButton button);

  GVariant* pixmaps_;  // a(iiay), owned
  std::string tooltip_;
  std::string menu_path_;
  std::vector<TrayIconEvent> icon_events_;
};

// The image as the ARGB32 pixels, in network byte order, of a
// StatusNotifierItem pixmap list with one entry.
GVariant* sni_pixmaps(const TrayImage& image);

}  // namespace vx::platform
