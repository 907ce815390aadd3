// Introspection records of D-Bus objects and the parser of the
// introspection XML that objects return. Every record is reference-counted;
// every list is null (no entries) or a null-terminated array.
#pragma once

#include <ylem/yerror.h>
#include <ylem/ytypes.h>

#include "ylem/ptr.h"

struct YDBusAnnotationInfo {
  int ref_count;
  char *key;
  char *value;
  YDBusAnnotationInfo **annotations;
};

struct YDBusArgInfo {
  int ref_count;
  char *name;  // may be null: argument names are optional
  char *signature;
  YDBusAnnotationInfo **annotations;
};

struct YDBusMethodInfo {
  int ref_count;
  char *name;
  YDBusArgInfo **in_args;
  YDBusArgInfo **out_args;
  YDBusAnnotationInfo **annotations;
};

struct YDBusSignalInfo {
  int ref_count;
  char *name;
  YDBusArgInfo **args;
  YDBusAnnotationInfo **annotations;
};

enum YDBusPropertyInfoFlags {
  Y_DBUS_PROPERTY_INFO_FLAGS_NONE = 0,
  Y_DBUS_PROPERTY_INFO_FLAGS_READABLE = 1 << 0,
  Y_DBUS_PROPERTY_INFO_FLAGS_WRITABLE = 1 << 1,
};

struct YDBusPropertyInfo {
  int ref_count;
  char *name;
  char *signature;
  YDBusPropertyInfoFlags flags;
  YDBusAnnotationInfo **annotations;
};

struct YDBusInterfaceInfo {
  int ref_count;
  char *name;
  YDBusMethodInfo **methods;
  YDBusSignalInfo **signals;
  YDBusPropertyInfo **properties;
  YDBusAnnotationInfo **annotations;
};

struct YDBusNodeInfo {
  int ref_count;
  char *path;  // the node's name attribute, or null
  YDBusInterfaceInfo **interfaces;
  YDBusNodeInfo **nodes;
  YDBusAnnotationInfo **annotations;
};

// Parses introspection XML. Elements this format does not define are
// skipped together with their content; malformed XML, a root other than
// <node>, a known element in the wrong place, a missing or invalid
// attribute, or elements nested deeper than 256 levels give null and an
// error.
YDBusNodeInfo *y_dbus_node_info_new_for_xml(const char *xml_data, YError **error);

YDBusInterfaceInfo *y_dbus_node_info_lookup_interface(YDBusNodeInfo *info, const char *name);
YDBusMethodInfo *y_dbus_interface_info_lookup_method(YDBusInterfaceInfo *info, const char *name);
YDBusSignalInfo *y_dbus_interface_info_lookup_signal(YDBusInterfaceInfo *info, const char *name);
YDBusPropertyInfo *y_dbus_interface_info_lookup_property(YDBusInterfaceInfo *info,
                                                         const char *name);
// The value of the annotation named name in a null-terminated list, or null.
const char *y_dbus_annotation_info_lookup(YDBusAnnotationInfo **annotations, const char *name);

void y_dbus_node_info_unref(YDBusNodeInfo *info);
YDBusInterfaceInfo *y_dbus_interface_info_ref(YDBusInterfaceInfo *info);
void y_dbus_interface_info_unref(YDBusInterfaceInfo *info);
void y_dbus_method_info_unref(YDBusMethodInfo *info);
void y_dbus_signal_info_unref(YDBusSignalInfo *info);
void y_dbus_property_info_unref(YDBusPropertyInfo *info);
void y_dbus_arg_info_unref(YDBusArgInfo *info);
void y_dbus_annotation_info_unref(YDBusAnnotationInfo *info);

// Owns one reference to a parsed node.
using YDBusNodeInfoPtr = YPtr<YDBusNodeInfo, y_dbus_node_info_unref>;
