// The dbusmenu method calls: the host reads the layout and properties and
// reports what the user did. Unknown ids are refused as invalid arguments.
#include "platform/linux/tray_dbusmenu.h"

namespace vx::platform {
namespace {

// "&s" lends pointers into `array`; the copies made here let callers release it straight
// afterwards.
std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const gchar* text = nullptr;
  while (g_variant_iter_next(&iter, "&s", &text)) {
    out.emplace_back(text);
  }
  return out;
}

}  // namespace

void DbusMenu::method_call(std::string_view method, GVariant* parameters,
                           GDBusMethodInvocation* invocation) {
  // Answering uses the invocation up, so each path must answer exactly once; callers return right
  // after this.
  auto unknown_id = [&](gint32 id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no menu item has id %d", id);
  };
  if (method == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = 0;
    GVariant* names = nullptr;
    // "@as" hands out a new reference. It is released before the id is checked, so the error path
    // has nothing to free.
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    const auto wanted_names = strings_of(names);
    g_variant_unref(names);
    if (!known(parent)) {
      return unknown_id(parent);
    }
    // The "@" places the finished floating node into the reply, which takes it over.
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(u@(ia{sv}av))", revision_, layout(parent, depth, wanted_names)));
  } else if (method == "GetGroupProperties") {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    const auto wanted_names = strings_of(names);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    const auto count = g_variant_n_children(ids);
    // No ids means all items, the root included: with three items this runs through ids 0 to 3.
    // With ids given, the condition fails at once and the next loop does the work.
    for (gint32 id = 0; count == 0 && known(id); ++id) {
      g_variant_builder_add(&out, "(i@a{sv})", id, properties(id, wanted_names));
    }
    for (gsize i = 0; i < count; ++i) {
      gint32 id = 0;
      g_variant_get_child(ids, i, "i", &id);
      // The reply has no place for errors, so unknown ids are just left out.
      if (known(id)) {
        g_variant_builder_add(&out, "(i@a{sv})", id, properties(id, wanted_names));
      }
    }
    g_variant_unref(ids);
    g_variant_unref(names);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
  } else if (method == "GetProperty") {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    if (!known(id)) {
      return unknown_id(id);
    }
    GVariant* props = properties(id, {name});
    // The value found is a reference of its own, so the dictionary can go before it is used. Null
    // means that this item lacks the property, as a separator lacks "label".
    GVariant* value = g_variant_lookup_value(props, name, nullptr);
    g_variant_unref(g_variant_ref_sink(props));
    if (value == nullptr) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "menu item %d has no property %s", id, name);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    // The reply took its own reference, because this one is not floating.
    g_variant_unref(value);
  } else if (method == "Event") {
    gint32 id = 0;
    const gchar* event = nullptr;
    // The null pointers skip the event's data and timestamp. `event` points into `parameters` and
    // is not freed.
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    if (!known(id)) {
      return unknown_id(id);
    }
    on_event(id, event);
    // A known id is answered with success even if on_event() ignored the event, as for a disabled
    // item.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (method == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const gchar* event = nullptr;
    gsize total = 0;
    gsize failed = 0;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
      ++total;
      if (known(id)) {
        on_event(id, event);
      } else {
        ++failed;
        g_variant_builder_add(&errors, "i", id);
      }
    }
    g_variant_iter_free(events);
    // The call fails as a whole only if all ids were unknown. With three items, ids 9 and 2 give
    // the error list [9], whereas 9 and 8 give an error naming 8, the last one read. An empty
    // group succeeds.
    if (total > 0 && failed == total) {
      // The builder was not consumed by a reply, so its contents must be freed by hand.
      g_variant_builder_clear(&errors);
      return unknown_id(id);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
  } else if (method == "AboutToShow") {
    gint32 id = 0;
    g_variant_get(parameters, "(i)", &id);
    if (!known(id)) {
      return unknown_id(id);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else {  // AboutToShowGroup: nothing is built lazily, so nothing needs an update
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(ai)", &ids);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    // Stepping with "i" copies plain numbers, so only the iterator itself needs freeing.
    while (g_variant_iter_next(ids, "i", &id)) {
      if (!known(id)) {
        g_variant_builder_add(&errors, "i", id);
      }
    }
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_builder_end(&errors)));
  }
}

}  // namespace vx::platform
