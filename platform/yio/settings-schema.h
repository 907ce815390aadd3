// Schema sources and schemas: the compiled schema files of the schema
// directories, read through the hashed table reader.
//
// A source holds one compiled file (or none) and a parent it falls back to.
// A schema is one nested table of that file; the keys it inherits through
// ".extends" are read from the schema it extends, which is looked up in the
// source the schema came from.
#pragma once

// The functions applications use are declared in <yio/ysettings.h>; this
// header adds the ones the platform and tools use besides.
#include <yio/ysettings.h>
#include <ylem/ytypes.h>

#include <string>
#include <vector>

// The schema that a list schema's elements have, or null.
const char *y_settings_schema_get_list_of(YSettingsSchema *schema);
// The key (a new reference), or null without a report: for callers that ask
// whether a key exists and then use it.
YSettingsSchemaKey *y_settings_schema_find_key(YSettingsSchema *schema, const char *name);
// The compiled entry of key `name` read in place, and the gettext domain
// that applies to it (may be null), without making a key: false when there
// is no such key or its entry is not in the plain form (y_settings_schema_
// find_key then reads it whole). The views are valid while the schema is.
bool y_settings_schema_peek_entry(YSettingsSchema *schema, const char *name,
                                  struct YSettingsEntryView &entry, const char **domain);
// The schema of child `name` (a new reference), or null when there is no such
// child or its schema is not installed.
YSettingsSchema *y_settings_schema_get_child_schema(YSettingsSchema *schema, const char *name);

// C++ forms of the listings, owned by the schema.
const std::vector<std::string> &y_settings_schema_key_names(YSettingsSchema *schema);
const std::vector<std::string> &y_settings_schema_child_names(YSettingsSchema *schema);
