// The desktop tray on Linux: a StatusNotifierItem with its menu as a
// dbusmenu, on a private connection to the session bus, served by a main
// context of its own that pump() runs on the calling thread.
#include <unistd.h>

#include <memory>
#include <optional>

#include "log/log.h"
#include "platform/linux/tray_dbusmenu.h"
#include "platform/linux/tray_gio.h"
#include "platform/linux/tray_sni_item.h"
#include "platform/tray_host.h"
#include "platform/tray_lines.h"

namespace vx::platform {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
// Registration blocks inside a callback that pump() dispatches, so a watcher that does not answer
// can hold pump() up for this long, even past its deadline.
constexpr gint kWatcherTimeoutMs = 2000;
// With this flag the bus answers at once when the name is taken instead of queueing the caller, so
// own_name() can treat any reply but kNamePrimaryOwner as a failure.
constexpr guint32 kNameDoNotQueue = 4;
constexpr guint32 kNamePrimaryOwner = 1;

// Makes a connection of its own rather than taking the process-wide shared one, so the host can
// close it without cutting off other users. The caller must already have made the serving context
// the thread default.
Result<gio::Connection, std::string> connect_session_bus() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) {
    return err("cannot reach the session bus: " + gio::take_message(error));
  }
  gio::Connection connection(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  g_free(address);
  if (!connection) {
    return err("cannot reach the session bus: " + gio::take_message(error));
  }
  // The process must not end when the bus goes away; pump() reports it.
  g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
  return connection;
}

// add_icon() must succeed before the other calls, because menu_ and item_ are null until then.
// D-Bus callbacks run only while the context is iterated, which here means in pump() and at the
// end of the destructor.
class SniTrayHost final : public TrayHost {
 public:
  SniTrayHost(gio::Context context, gio::Connection connection)
      : context_(std::move(context)), connection_(std::move(connection)) {}

  ~SniTrayHost() override {
    // Still zero when add_icon() was not called or failed before the watch. The watch goes first
    // because its callbacks hold a pointer to this object, and the loop below still dispatches
    // events.
    if (watch_ != 0) {
      g_bus_unwatch_name(watch_);
    }
    item_.reset();
    menu_.reset();
    // Replies already queued (the choice of "Quit Vellumox" among them) go
    // out first. Closing the connection gives up the name, which takes the
    // icon off the desktop.
    g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    connection_.reset();
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
  }

  Result<void, std::string> add_icon(const TrayImage& image, std::string_view tooltip,
                                     const std::vector<TrayMenuItem>& menu) override {
    // GDBus delivers method calls and name changes to the context that is the thread default at
    // registration. Without this they would go to the caller's context, which pump() does not run.
    gio::ThreadDefaultContext serving(context_.get());
    menu_ = std::make_unique<DbusMenu>(menu);
    VX_TRY(menu_->export_on(connection_.get(), "menu"));
    item_ = std::make_unique<SniItem>(image, tooltip, DbusMenu::kPath);
    VX_TRY(item_->export_on(connection_.get(), "icon"));
    // The name comes after both exports, so whoever sees it finds the objects in place, and before
    // the watch, whose callback sends name_ to the watcher.
    VX_TRY(own_name());
    // The watch reports the present state as well as later changes, so a watcher that is already
    // running and one that starts later both get the registration. A missing watcher is only
    // logged and does not fail add_icon().
    watch_ = g_bus_watch_name_on_connection(connection_.get(), kWatcherName,
                                            G_BUS_NAME_WATCHER_FLAGS_NONE, &on_watcher_appeared,
                                            &on_watcher_vanished, this, nullptr);
    return {};
  }

  Result<void, std::string> set_tooltip(std::string_view tooltip) override {
    item_->set_tooltip(tooltip);
    return {};
  }

  Result<void, std::string> set_item(TrayItemIndex index, std::string_view label,
                                     bool enabled) override {
    menu_->set_item(index, label, enabled);
    return {};
  }

  // Dispatches what is ready, then blocks at most once. Any event ends the wait, not only a click:
  // with a deadline 50 ms away, a property read after 10 ms makes pump() return then with nothing
  // to take, so callers must loop.
  Result<void, std::string> pump(std::chrono::steady_clock::time_point deadline) override {
    GMainContext* context = context_.get();
    while (g_main_context_iteration(context, FALSE)) {
    }
    // Clicks collected by the first loop are handed over at once instead of lying there until the
    // deadline.
    if (!has_news()) {
      if (const int wait = milliseconds_until(deadline); wait > 0) {
        // A blocking iteration has no time limit of its own; this timer does nothing but wake it
        // at the deadline.
        GSource* timer = g_timeout_source_new(static_cast<guint>(wait));
        g_source_set_callback(
            timer, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timer, context);
        g_main_context_iteration(context, TRUE);
        // When another event ended the wait, the timer is still attached and would cut short a
        // later pump().
        g_source_destroy(timer);
        g_source_unref(timer);
        while (g_main_context_iteration(context, FALSE)) {
        }
      }
    }
    // The event queues are left alone here, so clicks gathered before the bus went away can still
    // be taken after the error.
    if (g_dbus_connection_is_closed(connection_.get())) {
      return err(std::string("the session bus connection was closed"));
    }
    return {};
  }

  std::vector<TrayItemIndex> take_selections() override { return menu_->take_selections(); }
  std::vector<TrayIconEvent> take_icon_events() override { return item_->take_icon_events(); }

 private:
  bool has_news() const { return menu_->has_selections() || item_->has_icon_events(); }

  Result<void, std::string> own_name() {
    // The process id keeps the names of several running instances apart: process 4242 asks for
    // org.kde.StatusNotifierItem-4242-1.
    name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name_.c_str(), kNameDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
      return err("cannot own the name " + name_ + ": " + gio::take_message(error));
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer != kNamePrimaryOwner) {
      return err("the name " + name_ + " is taken");
    }
    return {};
  }

  // Runs for each new owner of the watcher name, so a restarted desktop shell gets the icon again.
  // The call goes to the owner's unique name, and so to the very instance that appeared.
  static void on_watcher_appeared(GDBusConnection* connection, const gchar*, const gchar* owner,
                                  gpointer self) {
    const auto& name = static_cast<SniTrayHost*>(self)->name_;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, owner, "/StatusNotifierWatcher", kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kWatcherTimeoutMs,
        nullptr, &error);
    if (reply == nullptr) {
      log::warn(log::kPlatformTray,
                "cannot register the tray icon with the StatusNotifierWatcher: {}",
                gio::take_message(error));
      return;
    }
    g_variant_unref(reply);
  }

  // The objects and the name stay in place, so the next watcher only needs the registration.
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer) {
    log::warn(log::kPlatformTray,
              "no StatusNotifierWatcher on the session bus: the tray icon is not shown until one "
              "appears");
  }

  // Declared first so that it is destroyed last, after everything that was served through it.
  gio::Context context_;
  gio::Connection connection_;
  std::unique_ptr<DbusMenu> menu_;
  std::unique_ptr<SniItem> item_;
  std::string name_;
  guint watch_ = 0;
};

}  // namespace

Result<std::unique_ptr<TrayHost>, std::string> make_desktop_tray_host() {
  gio::Context context(g_main_context_new());
  // The connection delivers its own events through the context that is the
  // thread default while it is made.
  std::optional<gio::ThreadDefaultContext> serving(std::in_place, context.get());
  auto connection = connect_session_bus();
  // Gives the calling thread its former default context back, on failure as well as on success.
  serving.reset();
  if (!connection) {
    return err(std::move(connection).error());
  }
  return std::unique_ptr<TrayHost>(
      std::make_unique<SniTrayHost>(std::move(context), std::move(connection).value()));
}

}  // namespace vx::platform
