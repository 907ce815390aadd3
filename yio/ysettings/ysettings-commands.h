// The command handlers of ysettings and the state they share: main resolves
// the arguments into these before a handler runs. Each handler returns the
// exit status and leaves the state for main to release.
#pragma once

#include "yio/settings.h"

namespace ysettings {

extern YSettingsSchemaSource *global_schema_source;
extern YSettingsSchema *global_schema;
extern YSettings *global_settings;
extern const char *global_key;
extern YSettingsSchemaKey *global_schema_key;
extern const char *global_value;

int ysettings_print_version();
int ysettings_list_schemas();
int ysettings_list_relocatable_schemas();
int ysettings_list_keys();
int ysettings_list_children();
int ysettings_list_recursively();
int ysettings_range();
int ysettings_get();
int ysettings_set();
int ysettings_reset();
int ysettings_reset_recursively();
int ysettings_writable();
int ysettings_monitor();

}  // namespace ysettings
