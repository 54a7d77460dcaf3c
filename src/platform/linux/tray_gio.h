// Small GLib/GIO helpers shared by the StatusNotifierItem tray: owners of
// GLib objects and the base of the objects the tray exports on the bus.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <string_view>

#include "error/result.h"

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

// One D-Bus object with one interface, exported by export_on() and
// unexported when destroyed. Method calls and property reads arrive on the
// thread-default context's loop, at the derived class's members.
class ExportedObject {
 public:
  // `path`, `interface` and `introspection` are constants of this program.
  ExportedObject(const char* path, const char* interface, const char* introspection);
  virtual ~ExportedObject();
  ExportedObject(const ExportedObject&) = delete;
  ExportedObject& operator=(const ExportedObject&) = delete;

  // REQUIRES: the loop's context is the thread default; `connection`
  // outlives this object. `what` names the object in the error.
  Result<void, std::string> export_on(GDBusConnection* connection, std::string_view what);

 protected:
  // Answers through `invocation`.
  virtual void method_call(std::string_view method, GVariant* parameters,
                           GDBusMethodInvocation* invocation) = 0;
  // A new (floating) value of the property `name`.
  virtual GVariant* property(std::string_view name) const = 0;
  // Sends a signal of the interface, or drops `parameters` (floating) when
  // the object is not exported.
  void emit(const char* signal, GVariant* parameters);

 private:
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError**, gpointer self);

  const char* path_;
  const char* interface_;
  NodeInfo interfaces_;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
};

}  // namespace vx::platform::gio
