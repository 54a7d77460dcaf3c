// The desktop tray of the real client, read and driven over a private
// session bus as a desktop's tray host would: the test registers as the
// StatusNotifierWatcher, reads the icon's tooltip, image and menu, and
// chooses entries through dbusmenu events.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "e2e/client_process.h"
#include "e2e/session_bus.h"

namespace vx {
namespace {

// Plays the desktop's side of the tray protocol so that the client's real D-Bus tray can be
// checked without a desktop. FakeWatcher answers on its own thread and main context, and hands the
// registered bus name to the test under a mutex. The fixture then uses a second connection to read
// that item's properties and menu and to send clicks. The watcher has to be up before the client
// starts, and the fixture's item has to be filled in before any of its calls.
constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

// A StatusNotifierWatcher on its own thread that remembers who registers.
class FakeWatcher {
 public:
  // Returns only after serve() has exported the object and requested the name, so a client started
  // afterwards finds the watcher. The thread starts in the body because mutex_, changed_ and
  // serving_ are declared after thread_ and must exist before serve() uses them.
  FakeWatcher() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return serving_; });
  }
  ~FakeWatcher() {
    // The quit is queued on the watcher's own context. Called directly, it could come before
    // g_main_loop_run and be lost, and the join below would then never return.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // Joined before the unrefs, since serve() uses the loop and the context up to its last line.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Returns an empty optional if no item registers within 90 seconds, so the caller must check
  // before using it.
  std::optional<std::string> wait_registered() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(90), [&] { return registered_.has_value(); });
    return registered_;
  }

 private:
  void serve() {
    // GDBus delivers calls on an exported object to the context that was the thread's default at
    // registration, so this must come before the object is registered.
    g_main_context_push_thread_default(context_);
    GDBusConnection* connection = testing::connect_session();
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &FakeWatcher::on_call, &FakeWatcher::on_property, nullptr, {}};
    // Exported before the name is requested, so whoever sees the name also finds the object.
    const guint object = g_dbus_connection_register_object(
        connection, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    EXPECT_NE(owned, nullptr);
    if (owned != nullptr) {
      g_variant_unref(owned);
    }
    {
      // Set even if the name request failed; otherwise the constructor would wait forever instead
      // of letting the failed expectation be reported.
      std::lock_guard lock(mutex_);
      serving_ = true;
    }
    changed_.notify_all();
    g_main_loop_run(loop_);
    g_dbus_connection_unregister_object(connection, object);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
  }

  // Runs on the watcher's thread, so the name is stored under the mutex that wait_registered()
  // takes. A later registration replaces an earlier one.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto& watcher = *static_cast<FakeWatcher*>(self);
    if (std::string_view(method) == "RegisterStatusNotifierItem") {
      const gchar* service = nullptr;
      // "&s" borrows the string from the parameters; the assignment to registered_ makes the copy
      // that outlives the call.
      g_variant_get(parameters, "(&s)", &service);
      std::lock_guard lock(watcher.mutex_);
      watcher.registered_ = service;
      watcher.changed_.notify_all();
    }
    // Both methods have no result, so both get an empty reply, and the caller is not left waiting.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* name, GError**, gpointer) {
    if (std::string_view(name) == "ProtocolVersion") {
      return g_variant_new_int32(0);
    }
    if (std::string_view(name) == "IsStatusNotifierHostRegistered") {
      // Tells the client that a host is present to show its icon.
      return g_variant_new_boolean(TRUE);
    }
    // The one property left is the list of items, for which an empty string array has the right
    // type.
    return g_variant_new_strv(nullptr, 0);
  }

  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  // Guards serving_ and registered_, which the two threads share.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool serving_ = false;
  std::optional<std::string> registered_;
};

class TrayOverDbus : public ::testing::Test {
 protected:
  ~TrayOverDbus() override { g_object_unref(bus); }

  // The caller owns the reply and must unref it; click() shows that it may be null.
  GVariant* call(const std::string& path, const char* interface, const char* method,
                 GVariant* parameters) {
    return testing::call(bus, item, path, interface, method, parameters);
  }
  GVariant* item_property(const char* name) {
    return testing::get_property(bus, item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                 name);
  }
  void click(int id) {
    // The dbusmenu Event call takes the entry's id, the event's name, a data value and a
    // timestamp, so click(15) sends (15, "clicked", <0>, 0).
    GVariant* reply = call("/MenuBar", "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (reply != nullptr) {
      g_variant_unref(reply);
    }
  }

  testing::TestUser user;
  GDBusConnection* bus = testing::connect_session();
  // Bus name of the client's tray item, empty until the test copies it from the watcher.
  std::string item;
};

TEST_F(TrayOverDbus, ShowsTheIconTooltipAndMenuAndTakesChoices) {
  // Declared before the client, so it is serving when the client looks for it and is destroyed
  // after it.
  FakeWatcher watcher;
  testing::ClientProcess client(user, {{}, false, {}});
  const auto registered = watcher.wait_registered();
  ASSERT_TRUE(registered) << testing::log_text(user);
  item = *registered;
  // The name is built from the process id and a running number: process 4242 would register
  // org.kde.StatusNotifierItem-4242-1.
  EXPECT_EQ(item, "org.kde.StatusNotifierItem-" + std::to_string(client.pid()) + "-1");

  GVariant* tooltip = item_property("ToolTip");
  const gchar* title = nullptr;
  // Null skips a field. The title is borrowed from the tooltip, so the variant is released only
  // after the comparison.
  g_variant_get(tooltip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  EXPECT_STREQ(title, "VELLUMOX \u2014 Login required");
  g_variant_unref(tooltip);

  GVariant* pixmaps = item_property("IconPixmap");
  // Fatal, because the next call reads child 0.
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 width = 0;
  gint32 height = 0;
  GVariant* argb = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &argb);
  EXPECT_EQ(width, 512);
  EXPECT_EQ(height, 512);
  // Four bytes per pixel: 512 * 512 * 4 = 1048576.
  EXPECT_EQ(g_variant_n_children(argb), 512u * 512u * 4u);
  g_variant_unref(argb);
  g_variant_unref(pixmaps);

  // Separators count as rows here, so ids run from 1 to 15 without a gap, and row i has id i + 1.
  // They match the terminal tray's numbers: "Settings" is 12 in both.
  const auto rows = testing::menu_rows(bus, item, "/MenuBar");
  ASSERT_EQ(rows.size(), 15u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, static_cast<int>(i + 1));
  }
  EXPECT_EQ(rows[0].label, "Login required");
  EXPECT_FALSE(rows[0].enabled);
  EXPECT_EQ(rows[1].type, "separator");
  EXPECT_EQ(rows[2].label, "Login to VELLUMOX...");
  EXPECT_TRUE(rows[2].enabled);
  EXPECT_EQ(rows[5].label, "Sync Now");
  EXPECT_FALSE(rows[5].enabled);
  EXPECT_EQ(rows[11].label, "Settings");
  EXPECT_EQ(rows[14].label, "Quit Vellumox");
  EXPECT_TRUE(rows[14].enabled);

  // The event is sent whatever the entry's state, so it is the client that must ignore a disabled
  // choice.
  click(6);   // "Sync Now", disabled: nothing happens
  click(12);  // "Settings"
  click(15);  // "Quit Vellumox"
  EXPECT_EQ(client.wait_exit(), 0) << client.errors();
  const auto log = testing::log_text(user);
  // Read after the exit, when nothing more can be logged, so a missing line really means the click
  // had no effect.
  EXPECT_EQ(log.find("tray: sync now"), std::string::npos) << log;
  EXPECT_TRUE(testing::has_line_ending(
      log, "INFO vellumox_sync::tray: tray: opening settings at " + user.config_file().string()))
      << log;
  EXPECT_TRUE(testing::last_line(log).ends_with(" INFO vellumox_sync: Vellumox Sync stopped"));
  EXPECT_FALSE(std::filesystem::exists(user.lock_file()));
}

}  // namespace
}  // namespace vx
