// Small GLib/GIO helpers shared by the StatusNotifierItem tray.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <string_view>

namespace vx::platform::gio {

struct ObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
struct ContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};

using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;
using NodeInfo = std::unique_ptr<GDBusNodeInfo, NodeInfoUnref>;
using Context = std::unique_ptr<GMainContext, ContextUnref>;

// Makes `context` the calling thread's default while alive: GDBus delivers
// the method calls and callbacks set up meanwhile through that context.
class ThreadDefaultContext {
 public:
  explicit ThreadDefaultContext(GMainContext* context) : context_(context) {
    g_main_context_push_thread_default(context_);
  }
  ~ThreadDefaultContext() { g_main_context_pop_thread_default(context_); }
  ThreadDefaultContext(const ThreadDefaultContext&) = delete;
  ThreadDefaultContext& operator=(const ThreadDefaultContext&) = delete;

 private:
  GMainContext* context_;
};

// The message of `error`, which is freed.
std::string take_message(GError* error);

// Parses introspection XML that is part of this program.
NodeInfo parse_interfaces(const char* xml);

}  // namespace vx::platform::gio
