// The command handlers of ysettings: each works on the schema, path and
// key that main resolved and returns the exit status.
#include "ysettings-commands.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/mainloop.h"
#include "ylem/output.h"
#include "ylem/ptr.h"
#include "ylem/strfuncs.h"
#include "ylem/variant.h"
#include "ylem/version.h"
#include "yobject/object.h"

namespace ysettings {

namespace {

using SettingsPtr = YPtr<YSettings, y_object_release<YSettings>>;
using SchemaPtr = YPtr<YSettingsSchema, y_settings_schema_unref>;

void output_list(char **list) {
  for (char **item = list; item && *item; item++) std::printf("%s\n", *item);
}

std::string printed(YVariant *value, bool annotate) {
  return y_variant_print_string(value, annotate);
}

int list_schemas(YSettingsSchemaSource *source, bool relocatable) {
  YStrvPtr schemas;
  char **ids = nullptr;
  if (relocatable)
    y_settings_schema_source_list_schemas(source, true, nullptr, &ids);
  else
    y_settings_schema_source_list_schemas(source, true, &ids, nullptr);
  schemas.reset(ids);
  output_list(schemas.get());
  return 0;
}

void enumerate(YSettings *settings) {
  YSettingsSchema *schema = y_settings_peek_schema(settings);
  const char *schema_id = y_settings_schema_get_id(schema);
  // A schema can hold thousands of keys: each line is put together in one
  // reused buffer and handed to stdio in one piece rather than formatted.
  std::string line;
  for (const std::string &key : y_settings_schema_key_names(schema)) {
    line.assign(schema_id).append(1, ' ').append(key).append(1, ' ');
    y_settings_append_printed_value(settings, key.c_str(), line);
    line.append(1, '\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
}

// Where a listing has been: each schema at each path is listed once, and a
// child whose schema is already being listed further up is skipped, since
// a schema that contains itself would otherwise be listed without end.
struct Visits {
  std::set<std::pair<std::string, std::string>> done;
  std::vector<std::string> open;
};

void list_recursively(YSettings *settings, Visits &visits) {
  std::string id = y_settings_schema_get_id(y_settings_peek_schema(settings));
  if (std::find(visits.open.begin(), visits.open.end(), id) != visits.open.end()) return;
  if (!visits.done.emplace(id, y_settings_peek_path(settings)).second) return;
  enumerate(settings);
  visits.open.push_back(id);
  YStrvPtr children(y_settings_list_children(settings));
  for (char **name = children.get(); *name; name++)
    if (SettingsPtr child{y_settings_get_child(settings, *name)})
      list_recursively(child.get(), visits);
  visits.open.pop_back();
}

// False when some key could not be reset.
bool reset_all_keys(YSettings *settings) {
  bool all = true;
  YStrvPtr keys(y_settings_list_keys(settings));
  for (char **key = keys.get(); *key; key++) all = y_settings_reset(settings, *key) && all;
  return all;
}

volatile std::sig_atomic_t monitor_stopped = false;
bool monitor_output_lost = false;

bool stop_monitor(void *) {
  monitor_stopped = true;
  return true;
}

void value_changed(YSettings *settings, const char *key, void *) {
  YVariantPtr value = YVariantPtr::adopt(y_settings_get_value(settings, key));
  std::printf("%s: %s\n", key, printed(value.get(), true).c_str());
  // Each line is written as it happens; once one is lost there is no point
  // in watching on.
  if (y_stdout_failed()) monitor_output_lost = true;
}

}  // namespace

Invocation::~Invocation() {
  if (global_schema_source) y_settings_schema_source_unref(global_schema_source);
  if (global_schema_key) y_settings_schema_key_unref(global_schema_key);
  if (global_schema) y_settings_schema_unref(global_schema);
  if (global_settings) y_object_unref(global_settings);
}

int ysettings_print_version(const Invocation &) {
  std::printf("%d.%d.%d\n", ylem_major_version, ylem_minor_version, ylem_micro_version);
  return 0;
}

int ysettings_list_schemas(const Invocation &run) {
  return list_schemas(run.global_schema_source, false);
}

int ysettings_list_relocatable_schemas(const Invocation &run) {
  return list_schemas(run.global_schema_source, true);
}

int ysettings_list_keys(const Invocation &run) {
  YStrvPtr keys(y_settings_list_keys(run.global_settings));
  output_list(keys.get());
  return 0;
}

int ysettings_list_children(const Invocation &run) {
  YStrvPtr children(y_settings_list_children(run.global_settings));
  int width = 0;
  for (char **name = children.get(); *name; name++)
    width = std::max(width, static_cast<int>(std::strlen(*name)));
  for (char **name = children.get(); *name; name++) {
    SettingsPtr child(y_settings_get_child(run.global_settings, *name));
    if (!child) continue;
    YSettingsSchema *schema = y_settings_peek_schema(child.get());
    if (y_settings_schema_get_path(schema))
      std::printf("%-*s   %s\n", width, *name, y_settings_schema_get_id(schema));
    else
      std::printf("%-*s   %s:%s\n", width, *name, y_settings_schema_get_id(schema),
                  y_settings_peek_path(child.get()));
  }
  return 0;
}

int ysettings_list_recursively(const Invocation &run) {
  if (run.global_settings) {
    Visits visits;
    list_recursively(run.global_settings, visits);
    return 0;
  }
  // Each schema is opened through the tool's own source, so schemas found
  // only in the --schemadir directory are listed too.
  char **ids = nullptr;
  y_settings_schema_source_list_schemas(run.global_schema_source, true, &ids, nullptr);
  YStrvPtr schemas(ids);
  for (char **id = schemas.get(); *id; id++) {
    SchemaPtr schema(y_settings_schema_source_lookup(run.global_schema_source, *id, true));
    if (!schema) continue;
    if (SettingsPtr settings{y_settings_new_full(schema.get(), nullptr, nullptr)}) {
      Visits visits;
      list_recursively(settings.get(), visits);
    }
  }
  return 0;
}

int ysettings_range(const Invocation &run) {
  YVariantPtr range = YVariantPtr::adopt(y_settings_schema_key_get_range(run.global_schema_key));
  const char *type = nullptr;
  YVariant *detail_value = nullptr;
  y_variant_get(range.get(), "(&sv)", &type, &detail_value);
  YVariantPtr detail = YVariantPtr::adopt(detail_value);
  if (std::strcmp(type, "type") == 0) {
    std::printf("type %s\n", y_variant_get_type_string(detail.get()) + 1);
  } else if (std::strcmp(type, "range") == 0) {
    YVariant *min = nullptr, *max = nullptr;
    y_variant_get(detail.get(), "(**)", &min, &max);
    YVariantPtr held_min = YVariantPtr::adopt(min), held_max = YVariantPtr::adopt(max);
    std::printf("range %s %s %s\n", y_variant_get_type_string(min), printed(min, false).c_str(),
                printed(max, false).c_str());
  } else if (std::strcmp(type, "enum") == 0 || std::strcmp(type, "flags") == 0) {
    std::printf("%s\n", type);
    YVariantIter iter;
    y_variant_iter_init(&iter, detail.get());
    YVariant *element = nullptr;
    while (y_variant_iter_loop(&iter, "*", &element))
      std::printf("%s\n", printed(element, false).c_str());
  }
  return 0;
}

int ysettings_get(const Invocation &run) {
  YVariantPtr value = YVariantPtr::adopt(y_settings_get_value(run.global_settings, run.global_key));
  std::printf("%s\n", printed(value.get(), true).c_str());
  return 0;
}

int ysettings_set(const Invocation &run) {
  const YVariantType *type = y_settings_schema_key_get_value_type(run.global_schema_key);
  YErrorHolder error;
  YVariant *value = y_variant_parse(type, run.global_value, nullptr, nullptr, error.out());
  // A bare word for a string key means the word itself; a text that starts
  // with a quote was meant as a quoted string and keeps its error, and so
  // does one that no string value can hold.
  if (!value && y_variant_type_equal(type, Y_VARIANT_TYPE_STRING) && run.global_value[0] != '\'' &&
      run.global_value[0] != '"' && y_utf8_validate(run.global_value)) {
    error.reset();
    value = y_variant_new_string(run.global_value);
  }
  if (!value) {
    YCharPtr context(y_variant_parse_error_print_context(error.get(), run.global_value));
    y_printerr("%s", context.get());
    return 1;
  }
  YVariantPtr held(value);
  if (!y_settings_schema_key_range_check(run.global_schema_key, held.get())) {
    y_printerr(_("The provided value is outside of the valid range\n"));
    return 1;
  }
  if (!y_settings_set_value(run.global_settings, run.global_key, held.get())) {
    y_printerr(_("The key is not writable\n"));
    return 1;
  }
  y_settings_sync();
  return 0;
}

int ysettings_reset(const Invocation &run) {
  bool stored = y_settings_reset(run.global_settings, run.global_key);
  y_settings_sync();
  if (stored) return 0;
  y_printerr(_("The key could not be reset\n"));
  return 1;
}

int ysettings_reset_recursively(const Invocation &run) {
  y_settings_delay(run.global_settings);
  bool all = reset_all_keys(run.global_settings);
  YStrvPtr children(y_settings_list_children(run.global_settings));
  for (char **name = children.get(); *name; name++)
    if (SettingsPtr child{y_settings_get_child(run.global_settings, *name)})
      all = reset_all_keys(child.get()) && all;
  all = y_settings_apply(run.global_settings) && all;
  y_settings_sync();
  if (all) return 0;
  y_printerr(_("Not every key could be reset\n"));
  return 1;
}

int ysettings_writable(const Invocation &run) {
  std::printf("%s\n",
              y_settings_is_writable(run.global_settings, run.global_key) ? "true" : "false");
  return 0;
}

int ysettings_monitor(const Invocation &run) {
  std::string signal = run.global_key ? std::string("changed::") + run.global_key : "changed";
  y_signal_connect(run.global_settings, signal.c_str(), Y_CALLBACK(value_changed), nullptr);
  // Interrupting ends the loop so that the output is complete when we exit.
  y_unix_signal_add(SIGINT, stop_monitor, nullptr);
  y_unix_signal_add(SIGTERM, stop_monitor, nullptr);
  while (!monitor_stopped && !monitor_output_lost) y_main_context_iteration(nullptr, true);
  return monitor_output_lost ? 1 : 0;
}

}  // namespace ysettings
