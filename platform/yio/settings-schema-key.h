// One key of a schema, decoded from its compiled form: a tuple of the
// default value and tagged restrictions ('l' localised default, 'e' / 'f' /
// 'c' string list, 'r' range).
#pragma once

// The functions applications use are declared in <yio/ysettings.h>; this
// header adds the ones the platform uses besides.
#include <yio/ysettings.h>
#include <ylem/ytypes.h>

#include "ylem/ptr.h"
#include "ylem/variant.h"
#include "ylem/variant-view.h"

#include <optional>
#include <string>
#include <string_view>

// Owns one reference to a key.
using KeyPtr = YPtr<YSettingsSchemaKey, y_settings_schema_key_unref>;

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
// A key's compiled entry read in place, as views into its stored bytes.
struct YSettingsEntryView {
  YVariantView default_value;
  char l10n = 0;  // 'm' or 't' when the default is translated
  std::string_view l10n_text;
  std::optional<YVariantViewFixedArray> strinfo;  // of the choices
  char strinfo_tag = 0;                           // 'e', 'f' or 'c'
  std::optional<YVariantView> minimum, maximum;
};
// Reads the entry's stored bytes (the "v" value as the file holds it, in
// host order). False when the entry is not in the plain normal form; the
// caller then decodes it and uses y_settings_schema_key_new.
bool y_settings_entry_read_in_place(std::string_view stored, YSettingsEntryView &entry);
// The key of an entry read in place: its views must stay mapped while the
// schema lives; the values they hold are decoded when first asked for.
YSettingsSchemaKey *y_settings_schema_key_new_in_place(YSettingsSchema *schema, const char *name,
                                                       const YSettingsEntryView &entry,
                                                       const char *domain);
