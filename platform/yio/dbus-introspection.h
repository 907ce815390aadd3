// Introspection records of D-Bus objects and the parser of the
// introspection XML that objects return. Every record is reference-counted;
// every list is null (no entries) or a null-terminated array.
#pragma once

#include <yio/ydbus.h>
#include <ylem/yerror.h>
#include <ylem/ytypes.h>

#include <string>

#include "ylem/ptr.h"

// The records and y_dbus_node_info_new_for_xml are declared in
// <yio/ydbus.h>. The parser skips elements this format does not define
// together with their content; malformed XML, a root other than <node>, a
// known element in the wrong place, a missing or invalid attribute, or
// elements nested deeper than 256 levels give null and an error.
YDBusMethodInfo *y_dbus_interface_info_lookup_method(YDBusInterfaceInfo *info, const char *name);
YDBusSignalInfo *y_dbus_interface_info_lookup_signal(YDBusInterfaceInfo *info, const char *name);
YDBusPropertyInfo *y_dbus_interface_info_lookup_property(YDBusInterfaceInfo *info,
                                                         const char *name);
// The value of the annotation named name in a null-terminated list, or null.
const char *y_dbus_annotation_info_lookup(YDBusAnnotationInfo **annotations, const char *name);

YDBusInterfaceInfo *y_dbus_interface_info_ref(YDBusInterfaceInfo *info);
void y_dbus_interface_info_unref(YDBusInterfaceInfo *info);
void y_dbus_method_info_unref(YDBusMethodInfo *info);
void y_dbus_signal_info_unref(YDBusSignalInfo *info);
void y_dbus_property_info_unref(YDBusPropertyInfo *info);
void y_dbus_arg_info_unref(YDBusArgInfo *info);
void y_dbus_annotation_info_unref(YDBusAnnotationInfo *info);

namespace ylem_dbus {

// The signatures of a list of arguments run together ("" for none).
std::string signature_of(YDBusArgInfo **args);

// Appends the interface as introspection XML, each line indented by
// indent spaces, names and values escaped; what the parser reads back as
// an equal record.
void append_interface_xml(const YDBusInterfaceInfo *info, int indent, std::string &out);

}  // namespace ylem_dbus

// Owns one reference to a parsed node.
using YDBusNodeInfoPtr = YPtr<YDBusNodeInfo, y_dbus_node_info_unref>;
