// Settings objects: the values of one schema at one path, read from and
// written to a backend, with a "changed" signal (detail: the key name)
// whose handlers are called as
//   void handler(YSettings *settings, const char *key, void *user_data).
#pragma once

#include <ylem/ytypes.h>

#include "ylem/strfuncs.h"
#include "ylem/variant.h"
#include "yio/settings-schema-key.h"
#include "yio/settings-schema.h"

class YSettings;
class YSettingsBackend;

// A settings object for an installed schema with a fixed path, found in the
// default schema source. Null (with a critical report) when there is none.
YSettings *y_settings_new(const char *schema_id);
// For `schema` at `path` (null: the schema's own path, which a relocatable
// schema lacks), on `backend` (null: the default one). Null with a critical
// report when the path is missing or not of the form "/a/b/".
YSettings *y_settings_new_full(YSettingsSchema *schema, YSettingsBackend *backend,
                               const char *path);

// The stored value (a new full reference). A stored value that does not have
// the key's type, or is outside its range even with aliases resolved, reads
// as the default.
YVariant *y_settings_get_value(YSettings *settings, const char *key);
// Takes the value (sinking a floating one). False when the key is not
// writable or the value does not fit the key (a critical report then).
bool y_settings_set_value(YSettings *settings, const char *key, YVariant *value);
// False when the key is not writable or the reset could not be stored.
bool y_settings_reset(YSettings *settings, const char *key);
bool y_settings_is_writable(YSettings *settings, const char *key);
// Key and child names, sorted (y_strfreev).
char **y_settings_list_keys(YSettings *settings);
char **y_settings_list_children(YSettings *settings);
// The child (a new reference): its schema at its own path when it has one,
// else at this object's path followed by the name and "/". Null (with a
// critical report) when there is no such child; null without one when the
// child's schema is not installed or damaged.
YSettings *y_settings_get_child(YSettings *settings, const char *name);
// From now on changes are held, and read back, until y_settings_apply.
void y_settings_delay(YSettings *settings);
// False when some held change could not be stored: a key no longer
// writable is left out (the others are stored), a failed store stores none.
bool y_settings_apply(YSettings *settings);
// Waits until the writes made so far have reached the storage.
void y_settings_sync();

// Properties by name, each followed by where to store it, ended by null:
// "settings-schema" (YSettingsSchema **, a new reference), "path" and
// "schema-id" (char **, y_free), "backend" (YSettingsBackend **, borrowed),
// "delay-apply" (yboolean *).
void y_settings_get_properties(YSettings *settings, const char *first_property, ...)
    Y_GNUC_NULL_TERMINATED;
// The same, borrowed.
YSettingsSchema *y_settings_peek_schema(YSettings *settings);
const char *y_settings_peek_path(YSettings *settings);
