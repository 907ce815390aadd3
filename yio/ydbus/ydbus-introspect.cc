// ydbus introspect: the object's introspection data as XML or as an
// indented listing with the current property values.
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "yio/dbus-introspection.h"
#include "ydbus-tool.h"
#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/output.h"
#include "ylem/strfuncs.h"
#include "ylem/variant.h"

namespace {

char *opt_introspect_dest = nullptr;
char *opt_introspect_object_path = nullptr;
yboolean opt_introspect_xml = FALSE;
yboolean opt_introspect_recurse = FALSE;
yboolean opt_introspect_only_properties = FALSE;

const YOptionEntry introspect_entries[] = {
    {"dest", 'd', 0, Y_OPTION_ARG_STRING, &opt_introspect_dest,
     N_("Destination name to introspect"), nullptr},
    {"object-path", 'o', 0, Y_OPTION_ARG_STRING, &opt_introspect_object_path,
     N_("Object path to introspect"), nullptr},
    {"xml", 'x', 0, Y_OPTION_ARG_NONE, &opt_introspect_xml, N_("Print XML"), nullptr},
    {"recurse", 'r', 0, Y_OPTION_ARG_NONE, &opt_introspect_recurse, N_("Introspect children"),
     nullptr},
    {"only-properties", 'p', 0, Y_OPTION_ARG_NONE, &opt_introspect_only_properties,
     N_("Only print properties"), nullptr},
    Y_OPTION_ENTRY_NULL,
};

constexpr int kTimeoutMs = 3000;
constexpr int kMaxRecursionDepth = 64;

using PropertyMap = std::map<std::string, YVariantPtr>;

// The objects a --recurse walk has visited.
ObjectWalk introspect_walk;

template <typename T>
int count_args(T **list) {
  int n = 0;
  while (list && list[n]) ++n;
  return n;
}

void dump_annotation(const YDBusAnnotationInfo *o, int indent, bool ignore_indent) {
  y_print("%*s@%s(\"%s\")\n", ignore_indent ? 0 : indent, "", o->key, o->value);
  for (YDBusAnnotationInfo **a = o->annotations; a && *a; ++a)
    dump_annotation(*a, indent + 2, false);
}

void dump_arg(const YDBusArgInfo *o, int indent, const char *direction, bool ignore_indent,
              bool include_newline) {
  for (YDBusAnnotationInfo **a = o->annotations; a && *a; ++a) {
    dump_annotation(*a, indent, ignore_indent);
    ignore_indent = false;
  }
  y_print("%*s%s%s %s%s", ignore_indent ? 0 : indent, "", direction, o->signature,
          o->name ? o->name : "", include_newline ? ",\n" : "");
}

void dump_method(const YDBusMethodInfo *o, int indent) {
  for (YDBusAnnotationInfo **a = o->annotations; a && *a; ++a) dump_annotation(*a, indent, false);
  y_print("%*s%s(", indent, "", o->name);
  int name_len = static_cast<int>(strlen(o->name));
  int total = count_args(o->in_args) + count_args(o->out_args);
  int m = 0;
  for (YDBusArgInfo **a = o->in_args; a && *a; ++a, ++m)
    dump_arg(*a, indent + name_len + 1, "in  ", m == 0, m != total - 1);
  for (YDBusArgInfo **a = o->out_args; a && *a; ++a, ++m)
    dump_arg(*a, indent + name_len + 1, "out ", m == 0, m != total - 1);
  y_print(");\n");
}

void dump_signal(const YDBusSignalInfo *o, int indent) {
  for (YDBusAnnotationInfo **a = o->annotations; a && *a; ++a) dump_annotation(*a, indent, false);
  y_print("%*s%s(", indent, "", o->name);
  int name_len = static_cast<int>(strlen(o->name));
  int total = count_args(o->args);
  int m = 0;
  for (YDBusArgInfo **a = o->args; a && *a; ++a, ++m)
    dump_arg(*a, indent + name_len + 1, "", m == 0, m != total - 1);
  y_print(");\n");
}

void dump_property(const YDBusPropertyInfo *o, int indent, YVariant *value) {
  const char *access;
  bool readable = o->flags & Y_DBUS_PROPERTY_INFO_FLAGS_READABLE;
  bool writable = o->flags & Y_DBUS_PROPERTY_INFO_FLAGS_WRITABLE;
  if (readable && writable)
    access = "readwrite";
  else if (writable)
    access = "writeonly";
  else
    access = "readonly";  // the parser never gives neither flag
  for (YDBusAnnotationInfo **a = o->annotations; a && *a; ++a) dump_annotation(*a, indent, false);
  if (value) {
    std::string text = y_variant_print_string(value, false);
    y_print("%*s%s %s %s = %s;\n", indent, "", access, o->signature, o->name, text.c_str());
  } else {
    y_print("%*s%s %s %s;\n", indent, "", access, o->signature, o->name);
  }
}

void fetch_properties(YDBusConnection *c, const char *name, const char *object_path,
                      const YDBusInterfaceInfo *o, PropertyMap *properties) {
  YErrorHolder error;
  YVariantPtr all = YVariantPtr::adopt(y_dbus_connection_call_sync(
      c, name, object_path, "org.freedesktop.DBus.Properties", "GetAll",
      y_variant_new("(s)", o->name), nullptr, Y_DBUS_CALL_FLAGS_NONE, kTimeoutMs, error.out()));
  if (all) {
    if (!y_variant_is_of_type(all.get(), Y_VARIANT_TYPE("(a{sv})"))) return;
    YVariantPtr dict = YVariantPtr::adopt(y_variant_get_child_value(all.get(), 0));
    ysize n = y_variant_n_children(dict.get());
    for (ysize i = 0; i < n; ++i) {
      YVariantPtr entry = YVariantPtr::adopt(y_variant_get_child_value(dict.get(), i));
      YVariantPtr key = YVariantPtr::adopt(y_variant_get_child_value(entry.get(), 0));
      YVariantPtr boxed = YVariantPtr::adopt(y_variant_get_child_value(entry.get(), 1));
      (*properties)[y_variant_get_string(key.get(), nullptr)] =
          YVariantPtr::adopt(y_variant_get_variant(boxed.get()));
    }
    return;
  }
  for (YDBusPropertyInfo **p = o->properties; p && *p; ++p) {
    YVariantPtr got = YVariantPtr::adopt(y_dbus_connection_call_sync(
        c, name, object_path, "org.freedesktop.DBus.Properties", "Get",
        y_variant_new("(ss)", o->name, (*p)->name), Y_VARIANT_TYPE("(v)"), Y_DBUS_CALL_FLAGS_NONE,
        kTimeoutMs, error.out()));
    if (!got) continue;
    YVariantPtr boxed = YVariantPtr::adopt(y_variant_get_child_value(got.get(), 0));
    (*properties)[(*p)->name] = YVariantPtr::adopt(y_variant_get_variant(boxed.get()));
  }
}

void dump_interface(YDBusConnection *c, const char *name, const YDBusInterfaceInfo *o, int indent,
                    const char *object_path) {
  PropertyMap properties;
  if (c && name && object_path && o->properties)
    fetch_properties(c, name, object_path, o, &properties);

  for (YDBusAnnotationInfo **a = o->annotations; a && *a; ++a) dump_annotation(*a, indent, false);
  y_print("%*sinterface %s {\n", indent, "", o->name);
  if (o->methods && !opt_introspect_only_properties) {
    y_print("%*s  methods:\n", indent, "");
    for (YDBusMethodInfo **m = o->methods; *m; ++m) dump_method(*m, indent + 4);
  }
  if (o->signals && !opt_introspect_only_properties) {
    y_print("%*s  signals:\n", indent, "");
    for (YDBusSignalInfo **s = o->signals; *s; ++s) dump_signal(*s, indent + 4);
  }
  if (o->properties) {
    y_print("%*s  properties:\n", indent, "");
    for (YDBusPropertyInfo **p = o->properties; *p; ++p) {
      auto it = properties.find((*p)->name);
      dump_property(*p, indent + 4, it == properties.end() ? nullptr : it->second.get());
    }
  }
  y_print("%*s};\n", indent, "");
}

bool introspect_do(YDBusConnection *c, const char *object_path, int indent);

void dump_node(YDBusConnection *c, const char *name, const YDBusNodeInfo *o, int indent,
               const char *object_path, bool recurse) {
  const char *object_path_to_print = o->path ? o->path : object_path;
  for (YDBusAnnotationInfo **a = o->annotations; a && *a; ++a) dump_annotation(*a, indent, false);
  y_print("%*snode %s", indent, "", object_path_to_print ? object_path_to_print : "(not set)");
  if (!o->interfaces && !o->nodes) {
    y_print("\n");
    return;
  }
  y_print(" {\n");
  for (YDBusInterfaceInfo **i = o->interfaces; i && *i; ++i) {
    if (opt_introspect_only_properties && count_args((*i)->properties) == 0) continue;
    dump_interface(c, name, *i, indent + 2, object_path);
  }
  for (YDBusNodeInfo **n = o->nodes; n && *n; ++n) {
    const char *child = (*n)->path;
    if (!recurse) {
      dump_node(nullptr, nullptr, *n, indent + 2, nullptr, false);
    } else if (child && y_variant_is_object_path(child)) {
      // A node that names itself as its own child would be walked forever.
      if (y_str_has_prefix(child, object_path) && strcmp(child, object_path) != 0) {
        introspect_do(c, child, indent + 2);
      } else {
        y_print("Skipping path %s that is not enclosed by parent %s\n", child, object_path);
      }
    } else {
      std::string child_path = child_object_path(object_path, child);
      if (!child_path.empty()) introspect_do(c, child_path.c_str(), indent + 2);
    }
  }
  y_print("%*s};\n", indent, "");
}

bool introspect_do(YDBusConnection *c, const char *object_path, int indent) {
  // A peer can make up children without end; the walk stops at the depth
  // the wire allows for nested containers.
  if (indent / 2 > kMaxRecursionDepth) {
    y_printerr(_("Error: %s is nested too deeply\n"), object_path);
    return false;
  }
  // Nobody sees the rest of a walk whose output is lost.
  if (y_stdout_failed() || !introspect_walk.visit(object_path)) return false;
  YErrorHolder error;
  YVariantPtr result = YVariantPtr::adopt(y_dbus_connection_call_sync(
      c, opt_introspect_dest, object_path, "org.freedesktop.DBus.Introspectable", "Introspect",
      nullptr, Y_VARIANT_TYPE("(s)"), Y_DBUS_CALL_FLAGS_NONE, kTimeoutMs, error.out()));
  if (!result) {
    y_printerr(_("Error: %s\n"), error->message);
    return false;
  }
  const char *xml = nullptr;
  y_variant_get(result.get(), "(&s)", &xml);
  if (opt_introspect_xml) {
    y_print("%s", xml);
    return true;
  }
  YDBusNodeInfoPtr node(y_dbus_node_info_new_for_xml(xml, error.out()));
  if (!node) {
    y_printerr(_("Error parsing introspection XML: %s\n"), error->message);
    return false;
  }
  dump_node(c, opt_introspect_dest, node.get(), indent, object_path, opt_introspect_recurse);
  return true;
}

}  // namespace

bool handle_introspect(int *argc, char **argv[], bool request_completion, const char *,
                       const char *completion_prev) {
  CompletionRequests requests;
  CommandSpec spec{"introspect", N_("Introspect a remote object."), introspect_entries, true, true,
                   false};
  YDBusConnectionPtr connection(
      command_preamble(spec, argc, argv, request_completion, completion_prev, &requests));
  YDBusConnection *c = connection.get();
  if (!c) return false;
  bool ok = false;
  if (destination_step(c, opt_introspect_dest, request_completion, completion_prev, requests) &&
      object_path_step(c, opt_introspect_dest, opt_introspect_object_path, true, request_completion,
                       completion_prev, requests)) {
    if (request_completion) {
      if (!opt_introspect_recurse) y_print("--recurse \n");
      if (!opt_introspect_only_properties) y_print("--only-properties \n");
    } else {
      ok = introspect_do(c, opt_introspect_object_path, 0) && !introspect_walk.stopped();
    }
  }
  return ok;
}
