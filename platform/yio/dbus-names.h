// Validity of bus names, interface and member names and type signatures by
// the D-Bus rules (object paths: y_variant_is_object_path).
#pragma once

#include <ylem/ytypes.h>

// A well-known ("org.example.Name") or unique (":1.42") bus name.
yboolean y_dbus_is_name(const char *string);
yboolean y_dbus_is_unique_name(const char *string);
yboolean y_dbus_is_interface_name(const char *string);
yboolean y_dbus_is_member_name(const char *string);
// Exactly one complete type.
yboolean y_dbus_is_single_type_signature(const char *string);
