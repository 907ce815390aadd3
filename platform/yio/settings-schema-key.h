// One key of a schema, decoded from its compiled form: a tuple of the
// default value and tagged restrictions ('l' localised default, 'e' / 'f' /
// 'c' string list, 'r' range).
#pragma once

// The functions applications use are declared in <yio/ysettings.h>; this
// header adds the ones the platform uses besides.
#include <yio/ysettings.h>
#include <ylem/ytypes.h>

#include "ylem/variant.h"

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
