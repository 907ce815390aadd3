/* Settings (included by yio/yio.h): the values of a compiled schema's keys,
 * read from and written to where the ysettings tool reads and writes them,
 * with a "changed" signal for every change, whoever made it.
 *
 *   YSettings *settings = y_settings_new ("org.example.app");
 *   yint volume = y_settings_get_int (settings, "volume");
 *   y_signal_connect (settings, "changed::volume", Y_CALLBACK (on_volume), NULL);
 *   y_settings_set_int (settings, "volume", volume + 5);
 *   ...
 *   y_object_unref (settings);
 *
 * Schemas are looked up in the directories of $YSETTINGS_SCHEMA_DIR
 * (colon-separated), then $XDG_DATA_HOME/ylem-2.0/schemas, then
 * ylem-2.0/schemas under each of $XDG_DATA_DIRS, earlier ones winning.
 * Values live in $XDG_CONFIG_HOME/ylem/settings.ini, or only in the process
 * with YSETTINGS_BACKEND=memory.
 *
 * A "changed" handler is called as
 *   void handler (YSettings *settings, const char *key, ypointer user_data);
 * with the key as the signal's detail ("changed::volume"). The program's own
 * writes emit it at once; other processes' writes (another program,
 * `ysettings set`) while the main loop runs.
 *
 * Asking for a key the schema lacks, or with a getter or setter of another
 * type than the key's, is a critical report; the getter then returns 0,
 * FALSE or NULL and the setter FALSE. */
#ifndef YIO_YSETTINGS_H
#define YIO_YSETTINGS_H

#include <ylem-object.h>
#include <ylem/ytypes.h>
#include <ylem/yerror.h>
#include <ylem/yvariant.h>

Y_BEGIN_DECLS

/* A settings object: a YObject (y_object_ref / y_object_unref). */
typedef struct _YSettings YSettings;
/* Where values are stored; programs pass NULL for the default one. */
typedef struct _YSettingsBackend YSettingsBackend;
/* A set of compiled schemas, falling back to a parent set. */
typedef struct _YSettingsSchemaSource YSettingsSchemaSource;
/* One schema of a source; its keys and children. */
typedef struct _YSettingsSchema YSettingsSchema;
/* One key of a schema: its type, default and range. */
typedef struct _YSettingsSchemaKey YSettingsSchemaKey;

/* The type of YSettings objects. */
YType y_settings_get_type(void);

/* Settings of the installed schema schema_id at its own path (the caller's
 * reference). NULL with a critical report naming the schema when it is not
 * installed or has no path of its own. */
YSettings *y_settings_new(const char *schema_id);
/* The same at path ("/a/b/"), for a relocatable schema; NULL with a critical
 * report when the schema is not installed, the path is not of that form or
 * differs from the schema's own. */
YSettings *y_settings_new_with_path(const char *schema_id, const char *path);
/* Settings of schema at path (NULL: the schema's own) on backend (NULL: the
 * default one). NULL with a critical report when there is no usable path. */
YSettings *y_settings_new_full(YSettingsSchema *schema, YSettingsBackend *backend,
                               const char *path);

/* The value of key (the caller's reference): the stored one when it fits
 * the key, else the default. */
YVariant *y_settings_get_value(YSettings *settings, const char *key);
/* Stores value (a floating one is taken). FALSE, storing nothing, when the
 * key is not writable or the value does not fit its type, range or choices. */
yboolean y_settings_set_value(YSettings *settings, const char *key, YVariant *value);

/* Typed forms of get_value / set_value, for keys of type b, i, u, x, d. The
 * setters return FALSE and store nothing when the key is not writable or the
 * value is outside the key's range. */
yboolean y_settings_get_boolean(YSettings *settings, const char *key);
yboolean y_settings_set_boolean(YSettings *settings, const char *key, yboolean value);
yint y_settings_get_int(YSettings *settings, const char *key);
yboolean y_settings_set_int(YSettings *settings, const char *key, yint value);
yuint y_settings_get_uint(YSettings *settings, const char *key);
yboolean y_settings_set_uint(YSettings *settings, const char *key, yuint value);
yint64 y_settings_get_int64(YSettings *settings, const char *key);
yboolean y_settings_set_int64(YSettings *settings, const char *key, yint64 value);
ydouble y_settings_get_double(YSettings *settings, const char *key);
yboolean y_settings_set_double(YSettings *settings, const char *key, ydouble value);
/* A key of type s: newly allocated, free with y_free. */
char *y_settings_get_string(YSettings *settings, const char *key);
yboolean y_settings_set_string(YSettings *settings, const char *key, const char *value);
/* A key of type as: a new NULL-terminated copy of its strings, freed with
 * y_strfreev (transfer full), as y_variant_dup_strv gives them. Setting NULL
 * stores the empty list. */
char **y_settings_get_strv(YSettings *settings, const char *key);
yboolean y_settings_set_strv(YSettings *settings, const char *key, const char *const *value);
/* An enumerated key: the value of the nick stored. Setting a value that is
 * none of the enumeration's stores nothing and returns FALSE. */
yint y_settings_get_enum(YSettings *settings, const char *key);
yboolean y_settings_set_enum(YSettings *settings, const char *key, yint value);
/* A flags key: the values of its nicks or'ed together. Setting bits that no
 * nick names stores nothing and returns FALSE. */
yuint y_settings_get_flags(YSettings *settings, const char *key);
yboolean y_settings_set_flags(YSettings *settings, const char *key, yuint value);

/* Removes the stored value, so the key reads as its default. FALSE when the
 * key is not writable or the change could not be stored. */
yboolean y_settings_reset(YSettings *settings, const char *key);
/* Whether a write of key would be stored. */
yboolean y_settings_is_writable(YSettings *settings, const char *key);
/* The key names and the child names, sorted; free with y_strfreev. */
char **y_settings_list_keys(YSettings *settings);
char **y_settings_list_children(YSettings *settings);
/* The settings of child name (the caller's reference): its schema at its own
 * path, or else below this object's path. NULL when there is no such child
 * (a critical report) or its schema is not installed. */
YSettings *y_settings_get_child(YSettings *settings, const char *name);
/* From now on changes are held, and read back, until y_settings_apply. */
void y_settings_delay(YSettings *settings);
/* Stores the held changes; FALSE when some could not be stored. */
yboolean y_settings_apply(YSettings *settings);
/* Waits until every write made so far has reached the storage. */
void y_settings_sync(void);

/* The source of the installed schemas, found as described above; owned by
 * the library. A schema whose compiled entry is damaged counts as not
 * installed, with one warning. */
YSettingsSchemaSource *y_settings_schema_source_get_default(void);
/* The compiled schemas of directory, falling back to parent (may be NULL);
 * the caller's reference. NULL with an error when the directory holds no
 * readable compiled schema file. */
YSettingsSchemaSource *y_settings_schema_source_new_from_directory(const char *directory,
                                                                   YSettingsSchemaSource *parent,
                                                                   yboolean trusted,
                                                                   YError **error);
YSettingsSchemaSource *y_settings_schema_source_ref(YSettingsSchemaSource *source);
void y_settings_schema_source_unref(YSettingsSchemaSource *source);
/* The schema (the caller's reference) from source or, when recursive, its
 * parents; NULL when there is none. */
YSettingsSchema *y_settings_schema_source_lookup(YSettingsSchemaSource *source,
                                                 const char *schema_id, yboolean recursive);
/* The schema ids, sorted, those with a fixed path and the relocatable ones
 * (either output may be NULL; free each with y_strfreev). */
void y_settings_schema_source_list_schemas(YSettingsSchemaSource *source, yboolean recursive,
                                           char ***non_relocatable, char ***relocatable);

YSettingsSchema *y_settings_schema_ref(YSettingsSchema *schema);
void y_settings_schema_unref(YSettingsSchema *schema);
/* The id, owned by the schema. */
const char *y_settings_schema_get_id(YSettingsSchema *schema);
/* The fixed path, owned by the schema; NULL for a relocatable schema. */
const char *y_settings_schema_get_path(YSettingsSchema *schema);
/* Whether the schema has the key, its own or inherited. */
yboolean y_settings_schema_has_key(YSettingsSchema *schema, const char *name);
/* The key (the caller's reference); NULL with a critical report when the
 * schema has none of that name. */
YSettingsSchemaKey *y_settings_schema_get_key(YSettingsSchema *schema, const char *name);
/* The key names and the child names, sorted; free with y_strfreev. */
char **y_settings_schema_list_keys(YSettingsSchema *schema);
char **y_settings_schema_list_children(YSettingsSchema *schema);

YSettingsSchemaKey *y_settings_schema_key_ref(YSettingsSchemaKey *key);
void y_settings_schema_key_unref(YSettingsSchemaKey *key);
/* The name, owned by the key. */
const char *y_settings_schema_key_get_name(YSettingsSchemaKey *key);
/* The value type, owned by the key. */
const YVariantType *y_settings_schema_key_get_value_type(YSettingsSchemaKey *key);
/* The default, translated when the schema says so (the caller's reference). */
YVariant *y_settings_schema_key_get_default_value(YSettingsSchemaKey *key);
/* What values fit (the caller's reference): a "(sv)" pair ("type", @aT []),
 * ("enum", @as [nicks or choices]), ("flags", @as [nicks]) or ("range",
 * (min, max)). */
YVariant *y_settings_schema_key_get_range(YSettingsSchemaKey *key);
/* Whether value has the key's type and fits its range, nicks or choices. */
yboolean y_settings_schema_key_range_check(YSettingsSchemaKey *key, YVariant *value);

Y_END_DECLS

#endif
