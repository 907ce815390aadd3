// The command handlers of ysettings and what they work on: main resolves
// the arguments into an Invocation before a handler runs. Each handler
// returns the exit status.
#pragma once

#include "yio/settings.h"

namespace ysettings {

// What main resolved from the command line before the handler runs: the
// schema source (with --schemadir), the schema and its settings from
// SCHEMA[:PATH], the key and the value. Each is null when not given; the
// references are released when the run ends.
struct Invocation {
  YSettingsSchemaSource *global_schema_source = nullptr;
  YSettingsSchema *global_schema = nullptr;
  YSettings *global_settings = nullptr;
  const char *global_key = nullptr;
  YSettingsSchemaKey *global_schema_key = nullptr;
  const char *global_value = nullptr;

  Invocation() = default;
  Invocation(const Invocation &) = delete;
  Invocation &operator=(const Invocation &) = delete;
  ~Invocation();
};

int ysettings_print_version(const Invocation &run);
int ysettings_list_schemas(const Invocation &run);
int ysettings_list_relocatable_schemas(const Invocation &run);
int ysettings_list_keys(const Invocation &run);
int ysettings_list_children(const Invocation &run);
int ysettings_list_recursively(const Invocation &run);
int ysettings_range(const Invocation &run);
int ysettings_get(const Invocation &run);
int ysettings_set(const Invocation &run);
int ysettings_reset(const Invocation &run);
int ysettings_reset_recursively(const Invocation &run);
int ysettings_writable(const Invocation &run);
int ysettings_monitor(const Invocation &run);

}  // namespace ysettings
