// One key of a schema, decoded from its compiled form: a tuple of the
// default value and tagged restrictions ('l' localised default, 'e' / 'f' /
// 'c' string list, 'r' range).
#pragma once

#include <ylem/ytypes.h>

#include "ylem/variant.h"

struct YSettingsSchema;
struct YSettingsSchemaKey;

YSettingsSchemaKey *y_settings_schema_key_ref(YSettingsSchemaKey *key);
void y_settings_schema_key_unref(YSettingsSchemaKey *key);
const char *y_settings_schema_key_get_name(YSettingsSchemaKey *key);
// Owned by the key.
const YVariantType *y_settings_schema_key_get_value_type(YSettingsSchemaKey *key);
// The default (a new full reference). A localised default is translated
// through the gettext domain of the schema that defines the key; a
// translation that does not parse as the key's type is reported and the
// untranslated default used.
YVariant *y_settings_schema_key_get_default_value(YSettingsSchemaKey *key);
// A new full reference to a "(sv)" pair: ("type", @aT []), ("enum", @as [...])
// for enumerated keys and keys with choices, ("flags", @as [...]), or
// ("range", (min, max)).
YVariant *y_settings_schema_key_get_range(YSettingsSchemaKey *key);
// True when `value` has the key's type and fits its range, enumerated nicks,
// flags or choices.
bool y_settings_schema_key_range_check(YSettingsSchemaKey *key, YVariant *value);
// `value` with aliases replaced by their targets (a new full reference) when
// that makes it fit the key; null when it still does not fit.
YVariant *y_settings_schema_key_range_fixup(YSettingsSchemaKey *key, YVariant *value);

// Made by the schema from the entry's compiled value; null when the value
// is not a key's compiled form. `domain` is the gettext domain of the schema
// whose table holds the entry (may be null).
YSettingsSchemaKey *y_settings_schema_key_new(YSettingsSchema *schema, const char *name,
                                              YVariant *compiled, const char *domain);
