// Schema sources and schemas: the compiled schema files of the schema
// directories, read through the hashed table reader.
//
// A source holds one compiled file (or none) and a parent it falls back to.
// A schema is one nested table of that file; the keys it inherits through
// ".extends" are read from the schema it extends, which is looked up in the
// source the schema came from.
#pragma once

#include <ylem/yerror.h>
#include <ylem/ytypes.h>

#include <string>
#include <vector>

struct YSettingsSchemaSource;
struct YSettingsSchema;
struct YSettingsSchemaKey;

// The source of the installed schemas: the directories in
// $YSETTINGS_SCHEMA_DIR (colon-separated), then $XDG_DATA_HOME/ylem-2.0/schemas,
// then ylem-2.0/schemas under each of $XDG_DATA_DIRS, earlier ones winning.
// Directories without a compiled file are skipped; with none at all the
// source is empty. A schema whose entry is damaged (an invalid path, an
// attribute of the wrong type) counts as not installed, with one warning.
// Borrowed; made once per process.
YSettingsSchemaSource *y_settings_schema_source_get_default();
// The compiled file of `directory`, whose look-ups fall back to `parent`
// (may be null). Null with a Y_FILE_ERROR when the file cannot be read or
// is not a compiled schema file.
YSettingsSchemaSource *y_settings_schema_source_new_from_directory(const char *directory,
                                                                   YSettingsSchemaSource *parent,
                                                                   bool trusted, YError **error);
YSettingsSchemaSource *y_settings_schema_source_ref(YSettingsSchemaSource *source);
void y_settings_schema_source_unref(YSettingsSchemaSource *source);
// The schema (a new reference), from this source or, with `recursive`, its
// parents; null when there is none.
YSettingsSchema *y_settings_schema_source_lookup(YSettingsSchemaSource *source,
                                                 const char *schema_id, bool recursive);
// The ids of the schemas, sorted, split into those with a fixed path and the
// relocatable ones (each output may be null; free with y_strfreev). An id
// is classified by the first source in the chain that holds it.
void y_settings_schema_source_list_schemas(YSettingsSchemaSource *source, bool recursive,
                                           char ***non_relocatable, char ***relocatable);

YSettingsSchema *y_settings_schema_ref(YSettingsSchema *schema);
void y_settings_schema_unref(YSettingsSchema *schema);
const char *y_settings_schema_get_id(YSettingsSchema *schema);
// The fixed path, or null for a relocatable schema.
const char *y_settings_schema_get_path(YSettingsSchema *schema);
// The schema whose elements this list schema holds, or null.
const char *y_settings_schema_get_list_of(YSettingsSchema *schema);
// Keys, own and inherited (not children).
bool y_settings_schema_has_key(YSettingsSchema *schema, const char *name);
// The key (a new reference), or null (with a critical report) when missing.
// y_settings_schema_find_key: the same without a report, for callers that
// ask whether a key exists and then use it.
YSettingsSchemaKey *y_settings_schema_find_key(YSettingsSchema *schema, const char *name);
YSettingsSchemaKey *y_settings_schema_get_key(YSettingsSchema *schema, const char *name);
// Key names and child names, sorted (y_strfreev).
char **y_settings_schema_list_keys(YSettingsSchema *schema);
char **y_settings_schema_list_children(YSettingsSchema *schema);
// The schema of child `name` (a new reference), or null when there is no such
// child or its schema is not installed.
YSettingsSchema *y_settings_schema_get_child_schema(YSettingsSchema *schema, const char *name);

// C++ forms of the listings, owned by the schema.
const std::vector<std::string> &y_settings_schema_key_names(YSettingsSchema *schema);
const std::vector<std::string> &y_settings_schema_child_names(YSettingsSchema *schema);
