// Settings objects: the values of one schema at one path, read from and
// written to a backend, with a "changed" signal (detail: the key name)
// whose handlers are called as
//   void handler(YSettings *settings, const char *key, void *user_data).
#pragma once

// What applications use is declared in <yio/ysettings.h>; this header adds
// what the platform and the tools use besides.
#include <yio/ysettings.h>
#include <ylem/ytypes.h>

#include <string>

#include "ylem/strfuncs.h"
#include "ylem/variant.h"
#include "yio/settings-schema-key.h"
#include "yio/settings-schema.h"

// Properties by name, each followed by where to store it, ended by null:
// "settings-schema" (YSettingsSchema **, a new reference), "path" and
// "schema-id" (char **, y_free), "backend" (YSettingsBackend **, borrowed),
// "delay-apply" (yboolean *).
void y_settings_get_properties(YSettings *settings, const char *first_property,
                               ...) Y_GNUC_NULL_TERMINATED;
// Appends the key's value as y_variant_print_string(y_settings_get_value(...),
// true) prints it; a default is printed from its stored bytes where they
// allow, without decoding it.
void y_settings_append_printed_value(YSettings *settings, const char *key, std::string &out);
// The key `name` of the settings' schema (a new reference), or null with a
// critical report naming it.
YSettingsSchemaKey *y_settings_lookup_key(YSettings *settings, const char *name);
// The same, borrowed.
YSettingsSchema *y_settings_peek_schema(YSettings *settings);
const char *y_settings_peek_path(YSettings *settings);
