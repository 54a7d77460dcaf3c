/*
 * Answers the desktop's property reads and method calls for the tray icon. The image is converted
 * once, at construction, while the tooltip is kept as text and packed anew for each read. Clicks
 * are only appended to icon_events_ during a D-Bus call; the owner drains them with
 * take_icon_events() after running the main context, so no click is acted on inside a call.
 */
#include "platform/linux/tray_sni_item.h"

#include "text/utf8.h"

namespace vx::platform {
namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierItem";

// The types here must agree with what property() returns. A property added here without a branch
// there is answered with an empty string, which fits only type "s".
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

constexpr const char* kTitle = "Vellumox Sync";

GVariant* no_pixmaps() {
  // An empty array has no element to take its type from, so the type is spelled out.
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

}  // namespace

// Moves alpha from the end of each pixel to the front: the RGBA bytes 10 20 30 FF become FF 10 20
// 30. The caller owns the returned reference and must release it.
GVariant* sni_pixmaps(const TrayImage& image) {
  std::vector<guchar> argb(image.rgba.size());
  // Adding to i instead of subtracting from the size keeps the unsigned arithmetic from wrapping
  // on an empty image, and stops before an incomplete last pixel.
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    argb[i] = image.rgba[i + 3];
    argb[i + 1] = image.rgba[i];
    argb[i + 2] = image.rgba[i + 1];
    argb[i + 3] = image.rgba[i + 2];
  }
  // The array copies the bytes, so argb may go out of scope on return.
  GVariant* bytes =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), sizeof(guchar));
  GVariant* pixmap = g_variant_new("(ii@ay)", static_cast<gint32>(image.width),
                                   static_cast<gint32>(image.height), bytes);
  return g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1));
}

// D-Bus strings must be valid UTF-8, hence the conversion of the tooltip here and in
// set_tooltip().
SniItem::SniItem(const TrayImage& image, std::string_view tooltip, std::string menu_path)
    : ExportedObject(kPath, kInterface, kIntrospection),
      pixmaps_(sni_pixmaps(image)),
      tooltip_(utf8_lossy(tooltip)),
      menu_path_(std::move(menu_path)) {}

SniItem::~SniItem() {
  g_variant_unref(pixmaps_);
}

void SniItem::set_tooltip(std::string_view tooltip) {
  tooltip_ = utf8_lossy(tooltip);
  // The signal carries no text: the desktop reads ToolTip again, so tooltip_ has to be changed
  // first.
  emit("NewToolTip", nullptr);
}

// The protocol reports a click as one call, so a press and its release are queued together, in
// that order.
void SniItem::clicked(TrayMouseButton button) {
  icon_events_.push_back({TrayIconEvent::Kind::ButtonDown, button});
  icon_events_.push_back({TrayIconEvent::Kind::ButtonUp, button});
}

void SniItem::method_call(std::string_view method, GVariant*, GDBusMethodInvocation* invocation) {
  if (method == "Activate") {
    clicked(TrayMouseButton::Left);
  } else if (method == "SecondaryActivate") {
    clicked(TrayMouseButton::Middle);
  } else if (method == "ContextMenu") {
    clicked(TrayMouseButton::Right);
  }
  // Every call gets its empty reply, Scroll included although it queues nothing; otherwise the
  // caller would wait until its timeout.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* SniItem::property(std::string_view name) const {
  if (name == "Category") {
    return g_variant_new_string("ApplicationStatus");
  }
  if (name == "Id") {
    return g_variant_new_string("vellumox-sync");
  }
  if (name == "Title") {
    return g_variant_new_string(kTitle);
  }
  if (name == "Status") {
    return g_variant_new_string("Active");
  }
  if (name == "WindowId") {
    return g_variant_new_int32(0);
  }
  if (name == "IconPixmap") {
    // GDBus takes over the reference it is given. The other branches return new values; this one
    // needs an extra reference so that pixmaps_ survives the read.
    return g_variant_ref(pixmaps_);
  }
  if (name == "ToolTip") {
    // The fields are icon name, icon pixmaps, title and description; the tooltip text travels as
    // the title.
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), tooltip_.c_str(), "");
  }
  if (name == "ItemIsMenu") {
    // False tells the desktop to send Activate for a plain click instead of opening the menu
    // itself.
    return g_variant_new_boolean(FALSE);
  }
  if (name == "Menu") {
    return g_variant_new_object_path(menu_path_.c_str());
  }
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
    return no_pixmaps();
  }
  return g_variant_new_string("");  // the icon names and the movie: none
}

}  // namespace vx::platform
