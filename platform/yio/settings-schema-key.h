// One key of a schema, decoded from its compiled form: a tuple of the
// default value and tagged restrictions ('l' localised default, 'e' / 'f' /
// 'c' string list, 'r' range).
#pragma once

// The functions applications use are declared in <yio/ysettings.h>; this
// header adds the ones the platform uses besides.
#include <yio/ysettings.h>
#include <ylem/ytypes.h>

#include "ylem/variant.h"

#include <string>
#include <string_view>

// `value` with aliases replaced by their targets (a new full reference) when
// that makes it fit the key; null when it still does not fit.
YVariant *y_settings_schema_key_range_fixup(YSettingsSchemaKey *key, YVariant *value);
// Enumerated and flags keys: the number of a nick, and the nick of a number
// (owned by the key). False or null when the key has no such nick or number.
bool y_settings_schema_key_enum_value(YSettingsSchemaKey *key, const char *nick, yuint *value);
const char *y_settings_schema_key_enum_nick(YSettingsSchemaKey *key, yuint value);
// Whether the key is of an enumerated type, or of a flags type.
bool y_settings_schema_key_is_enum(YSettingsSchemaKey *key);
bool y_settings_schema_key_is_flags(YSettingsSchemaKey *key);

// Made by the schema from the entry's compiled value; null when the value
// is not a key's compiled form. `domain` is the gettext domain of the schema
// whose table holds the entry (may be null).
YSettingsSchemaKey *y_settings_schema_key_new(YSettingsSchema *schema, const char *name,
                                              YVariant *compiled, const char *domain);
// The same from the entry's stored bytes (the "v" value as the file holds
// it, in host order), read in place: `stored` must stay mapped while the
// schema lives. Null when the entry is not in the plain normal form; the
// caller then decodes it and uses y_settings_schema_key_new.
YSettingsSchemaKey *y_settings_schema_key_new_in_place(YSettingsSchema *schema, const char *name,
                                                       std::string_view stored,
                                                       const char *domain);
// Appends the default value as y_variant_print_string(value, true) prints it,
// read from its stored bytes; false, with nothing appended, when the key
// was not read in place or its value is not one printed that way.
bool y_settings_schema_key_print_default(YSettingsSchemaKey *key, std::string &out);
