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
 * `ysettings set`) while the main loop runs. "writable-changed::KEY" has the
 * same form and comes when a key's writability changes (a lock added to or
 * removed from the lock file).
 *
 * Properties: "schema-id" and "path" (strings), "backend" (the backend
 * object), all construct-only; "delay-apply" and "has-unapplied"
 * (booleans, read-only, notified as they change).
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
/* Where values are stored (an object): NULL for the default one, or one of
 * y_settings_backend_new_keyfile and y_settings_backend_new_memory. */
typedef struct _YSettingsBackend YSettingsBackend;
/* A set of compiled schemas, falling back to a parent set. */
typedef struct _YSettingsSchemaSource YSettingsSchemaSource;
/* One schema of a source; its keys and children. */
typedef struct _YSettingsSchema YSettingsSchema;
/* One key of a schema: its type, default and range. */
typedef struct _YSettingsSchemaKey YSettingsSchemaKey;

/** The type of YSettings objects. */
YType y_settings_get_type(void);

/** Settings of the installed schema schema_id at its own path (transfer full). NULL with a
 * critical report naming the schema when it is not installed or has no path of its own. */
YSettings *y_settings_new(const char *schema_id);
/** The same at path ("/a/b/"), for a relocatable schema (transfer full); NULL with a critical
 * report when the schema is not installed, the path is not of that form or differs from the
 * schema's own. */
YSettings *y_settings_new_with_path(const char *schema_id, const char *path);
/** Settings of schema at path (NULL: the schema's own) on backend (NULL: the default one)
 * (transfer full). NULL with a critical report when there is no usable path. */
YSettings *y_settings_new_full(YSettingsSchema *schema, YSettingsBackend *backend,
                               const char *path);

/** The value of key (transfer full): the stored one when it fits the key, else the default. */
YVariant *y_settings_get_value(YSettings *settings, const char *key);
/** Stores value (a floating one is taken). FALSE, storing nothing, when the
 * key is not writable or the value does not fit its type, range or choices. */
yboolean y_settings_set_value(YSettings *settings, const char *key, YVariant *value);

/** The value of the key of type b. */
yboolean y_settings_get_boolean(YSettings *settings, const char *key);
/** Stores value in the key of type b; FALSE, storing nothing, when the key is not writable or the
 * value is outside its range. */
yboolean y_settings_set_boolean(YSettings *settings, const char *key, yboolean value);
/** The value of the key of type i. */
yint y_settings_get_int(YSettings *settings, const char *key);
/** Stores value in the key of type i; FALSE, storing nothing, when the key is not writable or the
 * value is outside its range. */
yboolean y_settings_set_int(YSettings *settings, const char *key, yint value);
/** The value of the key of type u. */
yuint y_settings_get_uint(YSettings *settings, const char *key);
/** Stores value in the key of type u; FALSE, storing nothing, when the key is not writable or the
 * value is outside its range. */
yboolean y_settings_set_uint(YSettings *settings, const char *key, yuint value);
/** The value of the key of type x. */
yint64 y_settings_get_int64(YSettings *settings, const char *key);
/** Stores value in the key of type x; FALSE, storing nothing, when the key is not writable or the
 * value is outside its range. */
yboolean y_settings_set_int64(YSettings *settings, const char *key, yint64 value);
/** The value of the key of type d. */
ydouble y_settings_get_double(YSettings *settings, const char *key);
/** Stores value in the key of type d; FALSE, storing nothing, when the key is not writable or the
 * value is outside its range. */
yboolean y_settings_set_double(YSettings *settings, const char *key, ydouble value);
/** The value of a key of type s (transfer full); free with y_free. */
char *y_settings_get_string(YSettings *settings, const char *key);
/** Stores value in a key of type s; FALSE, storing nothing, when the key is not writable or the
 * value is not one of its choices. */
yboolean y_settings_set_string(YSettings *settings, const char *key, const char *value);
/** The value of a key of type as: a new NULL-terminated copy of its strings (transfer full),
 * freed with y_strfreev, as y_variant_dup_strv gives them. */
char **y_settings_get_strv(YSettings *settings, const char *key);
/** Stores value (NULL: the empty list) in a key of type as; FALSE, storing nothing, when the key
 * is not writable. */
yboolean y_settings_set_strv(YSettings *settings, const char *key, const char *const *value);
/** The value of the nick an enumerated key holds. */
yint y_settings_get_enum(YSettings *settings, const char *key);
/** Stores the nick of value in an enumerated key; FALSE, storing nothing, when value is none of
 * the enumeration's or the key is not writable. */
yboolean y_settings_set_enum(YSettings *settings, const char *key, yint value);
/** The values of the nicks a flags key holds, or'ed together. */
yuint y_settings_get_flags(YSettings *settings, const char *key);
/** Stores the nicks of value's bits in a flags key; FALSE, storing nothing, when a bit has no
 * nick or the key is not writable. */
yboolean y_settings_set_flags(YSettings *settings, const char *key, yuint value);

/** Removes the stored value, so the key reads as its default. FALSE when the
 * key is not writable or the change could not be stored. */
yboolean y_settings_reset(YSettings *settings, const char *key);
/** Whether a write of key would be stored. */
yboolean y_settings_is_writable(YSettings *settings, const char *key);
/** The key names, sorted (transfer full); free with y_strfreev. */
char **y_settings_list_keys(YSettings *settings);
/** The child names, sorted (transfer full); free with y_strfreev. */
char **y_settings_list_children(YSettings *settings);
/** The settings of child name (transfer full): its schema at its own path, or else below this
 * object's path. NULL when there is no such child (a critical report) or its schema is not
 * installed. */
YSettings *y_settings_get_child(YSettings *settings, const char *name);
/** From now on changes are held, and read back, until y_settings_apply. */
void y_settings_delay(YSettings *settings);
/** Stores the held changes; FALSE when some could not be stored. */
yboolean y_settings_apply(YSettings *settings);
/** Waits until every write made so far has reached the storage. */
void y_settings_sync(void);

/** Drops the changes held since y_settings_delay; each key they touched is
 * announced with "changed" again, now reading as stored. */
void y_settings_revert(YSettings *settings);
/** Whether changes are held that y_settings_apply has not stored yet (the
 * "has-unapplied" property, notified as it changes). */
yboolean y_settings_get_has_unapplied(YSettings *settings);
/** The value set for key (held or stored) when it fits the key, else NULL:
 * the key reads as its default (transfer full). */
YVariant *y_settings_get_user_value(YSettings *settings, const char *key);
/** The value key reads as when nothing is set for it (transfer full). */
YVariant *y_settings_get_default_value(YSettings *settings, const char *key);

/* How a key and an object's property follow each other. */
typedef enum {
  Y_SETTINGS_BIND_DEFAULT = 0,            /* both ways */
  Y_SETTINGS_BIND_GET = 1 << 0,           /* key to property */
  Y_SETTINGS_BIND_SET = 1 << 1,           /* property to key */
  Y_SETTINGS_BIND_INVERT_BOOLEAN = 1 << 2 /* a boolean key and property disagree */
} YSettingsBindFlags;

/** Binds key to the object's property: with Y_SETTINGS_BIND_GET the key's
 * value is given to the property now and whenever the key changes (also
 * through another process, delivered by the main loop); with
 * Y_SETTINGS_BIND_SET each change of the property is stored in the key. A
 * property value the key refuses (its range, its choices, not writable) is
 * not stored, and the property is given the key's value back. The types
 * must match: b, i, u, x, t, d and s keys with boolean, int, uint, int64,
 * uint64, double and string properties; an enumerated key (or one with
 * choices) with an enum property by nick; a flags key with a flags
 * property; any key with a variant property of its type. The binding ends
 * with y_settings_unbind or when the object goes; it holds a reference on
 * settings. A mismatch is a critical report and binds nothing. */
void y_settings_bind(YSettings *settings, const char *key, ypointer object, const char *property,
                     YSettingsBindFlags flags);
/** Ends the binding of the object's property made by y_settings_bind. */
void y_settings_unbind(ypointer object, const char *property);

/** A backend over the key file path (NULL: the default settings file,
 * $XDG_CONFIG_HOME/ylem/settings.ini), for y_settings_new_full; release it
 * with y_object_unref (transfer full). */
YSettingsBackend *y_settings_backend_new_keyfile(const char *path);
/** A backend that keeps values in the process for as long as it lives, for
 * y_settings_new_full; release it with y_object_unref (transfer full). */
YSettingsBackend *y_settings_backend_new_memory(void);

/** The source of the installed schemas, found as described above (transfer none); owned by the
 * library. A schema whose compiled entry is damaged counts as not installed, with one warning. */
YSettingsSchemaSource *y_settings_schema_source_get_default(void);
/** The compiled schemas of directory, falling back to parent (may be NULL) (transfer full). NULL
 * with an error when the directory holds no readable compiled schema file. */
YSettingsSchemaSource *y_settings_schema_source_new_from_directory(const char *directory,
                                                                   YSettingsSchemaSource *parent,
                                                                   yboolean trusted,
                                                                   YError **error);
/** Adds a reference; returns source (transfer none). */
YSettingsSchemaSource *y_settings_schema_source_ref(YSettingsSchemaSource *source);
/** Drops a reference; the last one frees the source. */
void y_settings_schema_source_unref(YSettingsSchemaSource *source);
/** The schema from source or, when recursive, its parents (transfer full); NULL when there is
 * none. */
YSettingsSchema *y_settings_schema_source_lookup(YSettingsSchemaSource *source,
                                                 const char *schema_id, yboolean recursive);
/** Fills non_relocatable and relocatable (either may be NULL) with the sorted schema ids with a
 * fixed path and without one (transfer full); free each with y_strfreev. */
void y_settings_schema_source_list_schemas(YSettingsSchemaSource *source, yboolean recursive,
                                           char ***non_relocatable, char ***relocatable);

/** Adds a reference; returns schema (transfer none). */
YSettingsSchema *y_settings_schema_ref(YSettingsSchema *schema);
/** Drops a reference; the last one frees the schema. */
void y_settings_schema_unref(YSettingsSchema *schema);
/** The id (transfer none); owned by the schema. */
const char *y_settings_schema_get_id(YSettingsSchema *schema);
/** The fixed path (transfer none); owned by the schema; NULL for a relocatable schema. */
const char *y_settings_schema_get_path(YSettingsSchema *schema);
/** Whether the schema has the key, its own or inherited. */
yboolean y_settings_schema_has_key(YSettingsSchema *schema, const char *name);
/** The key (transfer full); NULL with a critical report when the schema has none of that name. */
YSettingsSchemaKey *y_settings_schema_get_key(YSettingsSchema *schema, const char *name);
/** The key names, sorted (transfer full); free with y_strfreev. */
char **y_settings_schema_list_keys(YSettingsSchema *schema);
/** The child names, sorted (transfer full); free with y_strfreev. */
char **y_settings_schema_list_children(YSettingsSchema *schema);

/** Adds a reference; returns key (transfer none). */
YSettingsSchemaKey *y_settings_schema_key_ref(YSettingsSchemaKey *key);
/** Drops a reference; the last one frees the key. */
void y_settings_schema_key_unref(YSettingsSchemaKey *key);
/** The name (transfer none); owned by the key. */
const char *y_settings_schema_key_get_name(YSettingsSchemaKey *key);
/** The value type (transfer none); owned by the key. */
const YVariantType *y_settings_schema_key_get_value_type(YSettingsSchemaKey *key);
/** The default, translated when the schema says so (transfer full). */
YVariant *y_settings_schema_key_get_default_value(YSettingsSchemaKey *key);
/** What values fit (transfer full): a "(sv)" pair ("type", @aT []), ("enum", @as [nicks or
 * choices]), ("flags", @as [nicks]) or ("range", (min, max)). */
YVariant *y_settings_schema_key_get_range(YSettingsSchemaKey *key);
/** Whether value has the key's type and fits its range, nicks or choices. */
yboolean y_settings_schema_key_range_check(YSettingsSchemaKey *key, YVariant *value);

Y_END_DECLS

#endif
