/*
 * Holds the tray menu's items and turns them into the GVariant values that the dbusmenu protocol
 * exchanges. Method calls from the desktop end up in layout(), properties() and on_event(), while
 * set_item() pushes changes the other way as signals. Clicks are only queued here, until
 * take_selections() collects them. No method adds or removes items, so an id stands for the same
 * entry as long as the object lives.
 */
#include "platform/linux/tray_dbusmenu.h"

#include <algorithm>

#include "text/utf8.h"

namespace vx::platform {
namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";

// GDBus checks incoming calls against this text and refuses undeclared methods and wrong argument
// types before method_call() runs, which is why that one unpacks without checking. A method or
// property added here also needs its own branch in method_call() or property(), since both treat
// their last case as the only one left.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// dbusmenu reads "_" as the mark of a keyboard mnemonic; "__" is a plain one.
std::string menu_label(std::string_view label) {
  std::string out;
  // Going byte by byte is fine in UTF-8, where no byte of a multi-byte character equals '_'. "a_b"
  // becomes "a__b".
  for (const char c : utf8_lossy(label)) {
    out.push_back(c);
    if (c == '_') {
      out.push_back('_');
    }
  }
  return out;
}

// An empty list of names asks for all properties.
bool wanted(const std::vector<std::string>& names, std::string_view name) {
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

DbusMenu::DbusMenu(std::vector<TrayMenuItem> items)
    : ExportedObject(kPath, kInterface, kIntrospection), items_(std::move(items)) {}

void DbusMenu::set_item(TrayItemIndex index, std::string_view label, bool enabled) {
  // Throws std::out_of_range for an index past the end, before anything has changed.
  auto& item = items_.at(index);
  item.label = label;
  item.enabled = enabled;
  // Raised before the signals go out, so that a host answering them with GetLayout is given the
  // revision they announced.
  ++revision_;
  const auto id = static_cast<gint32>(index + 1);
  GVariantBuilder updated;
  g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
  // Only the two properties that can change are sent; for index 2 this is id 3. The builder takes
  // over the floating dictionary.
  g_variant_builder_add(&updated, "(i@a{sv})", id, properties(id, {"label", "enabled"}));
  emit("ItemsPropertiesUpdated",
       g_variant_new("(a(ia{sv})@a(ias))", &updated,
                     g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)));
  // Parent 0 is the root, which declares the whole menu changed.
  emit("LayoutUpdated", g_variant_new("(ui)", revision_, 0));
}

void DbusMenu::on_event(gint32 id, const char* event) {
  // The root cannot be chosen, and excluding it here keeps `id - 1` from going below zero.
  if (std::string_view(event) != "clicked" || id <= 0 || !known(id)) {
    return;
  }
  const auto index = static_cast<TrayItemIndex>(id - 1);
  // Checked at the time of the click, because the host may still be drawing an item that was
  // disabled a moment ago.
  if (items_[index].kind == TrayMenuItem::Kind::Text && items_[index].enabled) {
    selections_.push_back(index);
  }
}

// Returns a floating node. A `depth` of 0 asks for no children and -1 for all levels; as only the
// root has children, the recursion ends one level down whatever the depth.
GVariant* DbusMenu::layout(gint32 id, gint32 depth, const std::vector<std::string>& names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (id == 0 && depth != 0) {
    for (std::size_t index = 0; index < items_.size(); ++index) {
      g_variant_builder_add(&children, "v",
                            layout(static_cast<gint32>(index + 1), depth - 1, names));
    }
  }
  return g_variant_new("(i@a{sv}av)", id, properties(id, names), &children);
}

// REQUIRES: known(id), since the index is used unchecked. The dictionary returned is floating.
GVariant* DbusMenu::properties(gint32 id, const std::vector<std::string>& names) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
  auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name)) {
      g_variant_builder_add(&props, "{sv}", name, value);
    } else {
      // The value was created before the filter was asked, so an unwanted one must be freed:
      // sinking turns the floating reference into one that can be dropped.
      g_variant_unref(g_variant_ref_sink(value));
    }
  };
  if (id == 0) {
    // Tells the host that the root has children to show.
    add("children-display", g_variant_new_string("submenu"));
  } else if (const auto& item = items_[static_cast<std::size_t>(id - 1)];
             item.kind == TrayMenuItem::Kind::Separator) {
    add("type", g_variant_new_string("separator"));
  } else {
    add("label", g_variant_new_string(menu_label(item.label).c_str()));
    add("enabled", g_variant_new_boolean(item.enabled));
    add("visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&props);
}

// GDBus passes on only declared properties, so the last return is reached for IconThemePath alone.
GVariant* DbusMenu::property(std::string_view name) const {
  if (name == "Version") {
    return g_variant_new_uint32(3);
  }
  if (name == "TextDirection") {
    return g_variant_new_string("ltr");
  }
  if (name == "Status") {
    return g_variant_new_string("normal");
  }
  return g_variant_new_strv(nullptr, 0);  // IconThemePath
}

}  // namespace vx::platform
