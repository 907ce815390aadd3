// Reference counting and look-ups of the introspection records.
#include "yio/dbus-introspection.h"

#include <cstdlib>
#include <cstring>

#include "ylem/log.h"
#include "ylem/refcount.h"

namespace {

// Releases introspection records by reference count and finds entries in them by name. Each unref
// function asks drop() first and frees the strings and child lists only when the last reference is
// gone, so releasing a node works down its whole tree through unref_list(). A child that someone
// else still holds loses just its parent's reference and lives on. The look-ups scan
// null-terminated lists in order and return borrowed pointers.
template <typename T>
void unref_list(T **list, void (*unref)(T *)) {
  if (!list) return;
  for (T **p = list; *p; ++p) unref(*p);
  free(list);
}

// The records are C structs with a public count, counted by the shared
// steps of ylem/refcount.h like every other shared record.

// Drops one reference; true when the caller must free the record.
template <typename T>
bool drop(T *info) {
  // A null record or a count already at zero gives false, so the unref functions return before
  // they touch a field.
  y_return_val_if_fail(info != nullptr, false);
  y_return_val_if_fail(y_ref_count_get(info->ref_count) > 0, false);
  return y_ref_count_dec(info->ref_count);
}

// Adds one reference and returns the same pointer. A record whose count has reached zero is not
// revived; the result is then null.
template <typename T>
T *take(T *info) {
  y_return_val_if_fail(info != nullptr, nullptr);
  y_return_val_if_fail(y_ref_count_get(info->ref_count) > 0, nullptr);
  y_ref_count_inc(info->ref_count);
  return info;
}

// Returns the first exact match, so a later entry with the same name is not found. A null list or
// name finds nothing, but every entry must have a name, since strcmp() reads it.
template <typename T>
T *find_named(T **list, const char *name) {
  if (!list || !name) return nullptr;
  for (T **p = list; *p; ++p)
    if (strcmp((*p)->name, name) == 0) return *p;
  return nullptr;
}

}  // namespace

void y_dbus_annotation_info_unref(YDBusAnnotationInfo *info) {
  if (!drop(info)) return;
  free(info->key);
  free(info->value);
  // Nested annotations have the same type, so this function passes itself on and the release
  // recurses.
  unref_list(info->annotations, y_dbus_annotation_info_unref);
  free(info);
}

void y_dbus_arg_info_unref(YDBusArgInfo *info) {
  if (!drop(info)) return;
  free(info->name);
  free(info->signature);
  unref_list(info->annotations, y_dbus_annotation_info_unref);
  free(info);
}

void y_dbus_method_info_unref(YDBusMethodInfo *info) {
  if (!drop(info)) return;
  free(info->name);
  unref_list(info->in_args, y_dbus_arg_info_unref);
  unref_list(info->out_args, y_dbus_arg_info_unref);
  unref_list(info->annotations, y_dbus_annotation_info_unref);
  free(info);
}

void y_dbus_signal_info_unref(YDBusSignalInfo *info) {
  if (!drop(info)) return;
  free(info->name);
  unref_list(info->args, y_dbus_arg_info_unref);
  unref_list(info->annotations, y_dbus_annotation_info_unref);
  free(info);
}

void y_dbus_property_info_unref(YDBusPropertyInfo *info) {
  if (!drop(info)) return;
  free(info->name);
  free(info->signature);
  unref_list(info->annotations, y_dbus_annotation_info_unref);
  free(info);
}

YDBusInterfaceInfo *y_dbus_interface_info_ref(YDBusInterfaceInfo *info) { return take(info); }
void y_dbus_interface_info_unref(YDBusInterfaceInfo *info) {
  if (!drop(info)) return;
  free(info->name);
  unref_list(info->methods, y_dbus_method_info_unref);
  unref_list(info->signals, y_dbus_signal_info_unref);
  unref_list(info->properties, y_dbus_property_info_unref);
  unref_list(info->annotations, y_dbus_annotation_info_unref);
  free(info);
}

YDBusNodeInfo *y_dbus_node_info_ref(YDBusNodeInfo *info) { return take(info); }

void y_dbus_node_info_unref(YDBusNodeInfo *info) {
  if (!drop(info)) return;
  free(info->path);
  unref_list(info->interfaces, y_dbus_interface_info_unref);
  unref_list(info->nodes, y_dbus_node_info_unref);
  unref_list(info->annotations, y_dbus_annotation_info_unref);
  free(info);
}

// The node keeps ownership: to use the interface after the node is gone, take a reference with
// y_dbus_interface_info_ref() first.
YDBusInterfaceInfo *y_dbus_node_info_lookup_interface(YDBusNodeInfo *info, const char *name) {
  y_return_val_if_fail(info != nullptr, nullptr);
  return find_named(info->interfaces, name);
}

YDBusMethodInfo *y_dbus_interface_info_lookup_method(YDBusInterfaceInfo *info, const char *name) {
  y_return_val_if_fail(info != nullptr, nullptr);
  return find_named(info->methods, name);
}

YDBusSignalInfo *y_dbus_interface_info_lookup_signal(YDBusInterfaceInfo *info, const char *name) {
  y_return_val_if_fail(info != nullptr, nullptr);
  return find_named(info->signals, name);
}

YDBusPropertyInfo *y_dbus_interface_info_lookup_property(YDBusInterfaceInfo *info,
                                                         const char *name) {
  y_return_val_if_fail(info != nullptr, nullptr);
  return find_named(info->properties, name);
}

// Annotations are matched by key and the answer is a string inside the record, so find_named()
// does not fit. The string lives only as long as its annotation.
const char *y_dbus_annotation_info_lookup(YDBusAnnotationInfo **annotations, const char *name) {
  if (!annotations || !name) return nullptr;
  for (YDBusAnnotationInfo **p = annotations; *p; ++p)
    if (strcmp((*p)->key, name) == 0) return (*p)->value;
  return nullptr;
}

std::string ylem_dbus::signature_of(YDBusArgInfo **args) {
  std::string signature;
  // A null list ends the loop at once; arguments of types s and a{sv} give sa{sv}.
  for (YDBusArgInfo **a = args; a && *a; ++a) signature += (*a)->signature;
  return signature;
}
