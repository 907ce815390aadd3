// ysettings: lists schemas, keys and children, and reads, writes, resets,
// checks and monitors settings values through the settings facility.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/mainloop.h"
#include "ylem/strfuncs.h"
#include "ylem/variant.h"
#include "ylem/version.h"
#include "yio/settings.h"
#include "yobject/object.h"

namespace {

YSettingsSchemaSource *global_schema_source = nullptr;
YSettingsSchema *global_schema = nullptr;
YSettings *global_settings = nullptr;
const char *global_key = nullptr;
YSettingsSchemaKey *global_schema_key = nullptr;
const char *global_value = nullptr;

bool is_relocatable_schema(YSettingsSchema *schema) {
  return y_settings_schema_get_path(schema) == nullptr;
}

// Applies when a PATH was given, check_schema when none was. Both take a null schema, the result
// of a failed lookup, and report it before looking at its path.
bool check_relocatable_schema(YSettingsSchema *schema, const char *schema_id) {
  if (!schema) {
    y_printerr(_("No such schema '%s'\n"), schema_id);
    return false;
  }
  if (!is_relocatable_schema(schema)) {
    y_printerr(_("Schema '%s' is not relocatable (path must not be specified)\n"), schema_id);
    return false;
  }
  return true;
}

bool check_schema(YSettingsSchema *schema, const char *schema_id) {
  if (!schema) {
    y_printerr(_("No such schema '%s'\n"), schema_id);
    return false;
  }
  if (is_relocatable_schema(schema)) {
    y_printerr(_("Schema '%s' is relocatable (path must be specified)\n"), schema_id);
    return false;
  }
  return true;
}

// Accepts "/" and "/a/b/", and refuses "", "a/", "/a" and "/a//b/", each with its own message.
bool check_path(const char *path) {
  std::size_t n = std::strlen(path);
  // Must come first: with n at 0, path[n - 1] below would read outside the string.
  if (n == 0) {
    y_printerr(_("Empty path given.\n"));
    return false;
  }
  if (path[0] != '/') {
    y_printerr(_("Path must begin with a slash (/)\n"));
    return false;
  }
  if (path[n - 1] != '/') {
    y_printerr(_("Path must end with a slash (/)\n"));
    return false;
  }
  if (std::strstr(path, "//")) {
    y_printerr(_("Path must not contain two adjacent slashes (//)\n"));
    return false;
  }
  return true;
}

void output_list(char **list) {
  for (char **item = list; item && *item; item++) std::printf("%s\n", *item);
}

std::string printed(YVariant *value, bool annotate) {
  return y_variant_print_string(value, annotate);
}

void ysettings_print_version() {
  std::printf("%d.%d.%d\n", ylem_major_version, ylem_minor_version, ylem_micro_version);
}

void ysettings_list_schemas() {
  char **schemas = nullptr;
  y_settings_schema_source_list_schemas(global_schema_source, true, &schemas, nullptr);
  output_list(schemas);
  y_strfreev(schemas);
}

void ysettings_list_relocatable_schemas() {
  char **schemas = nullptr;
  y_settings_schema_source_list_schemas(global_schema_source, true, nullptr, &schemas);
  output_list(schemas);
  y_strfreev(schemas);
}

void ysettings_list_keys() {
  YStrvPtr keys(y_settings_list_keys(global_settings));
  output_list(keys.get());
}

void ysettings_list_children() {
  YStrvPtr children(y_settings_list_children(global_settings));
  int width = 0;
  for (char **name = children.get(); *name; name++)
    width = std::max(width, static_cast<int>(std::strlen(*name)));
  for (char **name = children.get(); *name; name++) {
    YSettings *child = y_settings_get_child(global_settings, *name);
    if (!child) continue;
    YSettingsSchema *schema = nullptr;
    char *path = nullptr;
    y_settings_get_properties(child, "settings-schema", &schema, "path", &path, nullptr);
    if (y_settings_schema_get_path(schema))
      std::printf("%-*s   %s\n", width, *name, y_settings_schema_get_id(schema));
    else
      std::printf("%-*s   %s:%s\n", width, *name, y_settings_schema_get_id(schema), path);
    y_object_unref(child);
    y_settings_schema_unref(schema);
    y_free(path);
  }
}

void enumerate(YSettings *settings) {
  char *schema_id = nullptr;
  y_settings_get_properties(settings, "schema-id", &schema_id, nullptr);
  YStrvPtr keys(y_settings_list_keys(settings));
  for (char **key = keys.get(); *key; key++) {
    YVariantPtr value = YVariantPtr::adopt(y_settings_get_value(settings, *key));
    std::printf("%s %s %s\n", schema_id, *key, printed(value.get(), true).c_str());
  }
  y_free(schema_id);
}

void list_recursively(YSettings *settings) {
  enumerate(settings);
  YStrvPtr children(y_settings_list_children(settings));
  for (char **name = children.get(); *name; name++) {
    YSettings *child = y_settings_get_child(settings, *name);
    if (!child) continue;
    list_recursively(child);
    y_object_unref(child);
  }
}

void ysettings_list_recursively() {
  if (global_settings) {
    list_recursively(global_settings);
    return;
  }
  // Each schema is opened through the tool's own source, so schemas found
  // only in the --schemadir directory are listed too.
  char **schemas = nullptr;
  y_settings_schema_source_list_schemas(global_schema_source, true, &schemas, nullptr);
  for (char **id = schemas; *id; id++) {
    YSettingsSchema *schema = y_settings_schema_source_lookup(global_schema_source, *id, true);
    if (!schema) continue;
    if (YSettings *settings = y_settings_new_full(schema, nullptr, nullptr)) {
      list_recursively(settings);
      y_object_unref(settings);
    }
    y_settings_schema_unref(schema);
  }
  y_strfreev(schemas);
}

void ysettings_range() {
  YVariantPtr range = YVariantPtr::adopt(y_settings_schema_key_get_range(global_schema_key));
  const char *type = nullptr;
  YVariant *detail = nullptr;
  y_variant_get(range.get(), "(&sv)", &type, &detail);
  if (std::strcmp(type, "type") == 0) {
    std::printf("type %s\n", y_variant_get_type_string(detail) + 1);
  } else if (std::strcmp(type, "range") == 0) {
    YVariant *min = nullptr, *max = nullptr;
    y_variant_get(detail, "(**)", &min, &max);
    std::printf("range %s %s %s\n", y_variant_get_type_string(min), printed(min, false).c_str(),
                printed(max, false).c_str());
    y_variant_unref(min);
    y_variant_unref(max);
  } else if (std::strcmp(type, "enum") == 0 || std::strcmp(type, "flags") == 0) {
    std::printf("%s\n", type);
    YVariantIter iter;
    y_variant_iter_init(&iter, detail);
    YVariant *element = nullptr;
    while (y_variant_iter_loop(&iter, "*", &element))
      std::printf("%s\n", printed(element, false).c_str());
  }
  y_variant_unref(detail);
}

void ysettings_get() {
  YVariantPtr value = YVariantPtr::adopt(y_settings_get_value(global_settings, global_key));
  std::printf("%s\n", printed(value.get(), true).c_str());
}

void ysettings_reset() {
  y_settings_reset(global_settings, global_key);
  y_settings_sync();
}

void reset_all_keys(YSettings *settings) {
  YStrvPtr keys(y_settings_list_keys(settings));
  for (char **key = keys.get(); *key; key++) y_settings_reset(settings, *key);
}

void ysettings_reset_recursively() {
  y_settings_delay(global_settings);
  reset_all_keys(global_settings);
  YStrvPtr children(y_settings_list_children(global_settings));
  for (char **name = children.get(); *name; name++) {
    YSettings *child = y_settings_get_child(global_settings, *name);
    if (!child) continue;
    reset_all_keys(child);
    y_object_unref(child);
  }
  y_settings_apply(global_settings);
  y_settings_sync();
}

void ysettings_writable() {
  std::printf("%s\n", y_settings_is_writable(global_settings, global_key) ? "true" : "false");
}

void value_changed(YSettings *settings, const char *key, void *) {
  YVariantPtr value = YVariantPtr::adopt(y_settings_get_value(settings, key));
  std::printf("%s: %s\n", key, printed(value.get(), true).c_str());
  std::fflush(stdout);
}

volatile bool monitor_stopped = false;

bool stop_monitor(void *) {
  monitor_stopped = true;
  return true;
}

void ysettings_monitor() {
  std::string signal = global_key ? std::string("changed::") + global_key : "changed";
  y_signal_connect(global_settings, signal.c_str(), Y_CALLBACK(value_changed), nullptr);
  // Interrupting ends the loop so that the output is complete when we exit.
  y_unix_signal_add(SIGINT, stop_monitor, nullptr);
  y_unix_signal_add(SIGTERM, stop_monitor, nullptr);
  while (!monitor_stopped) y_main_context_iteration(nullptr, true);
}

void ysettings_set() {
  const YVariantType *type = y_settings_schema_key_get_value_type(global_schema_key);
  YErrorHolder error;
  YVariant *value = y_variant_parse(type, global_value, nullptr, nullptr, error.out());
  // A bare word for a string key means the word itself; a text that starts
  // with a quote was meant as a quoted string and keeps its error.
  if (!value && y_variant_type_equal(type, Y_VARIANT_TYPE_STRING) && global_value[0] != '\'' &&
      global_value[0] != '"') {
    error.reset();
    value = y_variant_new_string(global_value);
  }
  if (!value) {
    YCharPtr context(y_variant_parse_error_print_context(error.get(), global_value));
    y_printerr("%s", context.get());
    std::exit(1);
  }
  YVariantPtr held(value);
  if (!y_settings_schema_key_range_check(global_schema_key, held.get())) {
    y_printerr(_("The provided value is outside of the valid range\n"));
    std::exit(1);
  }
  if (!y_settings_set_value(global_settings, global_key, held.get())) {
    y_printerr(_("The key is not writable\n"));
    std::exit(1);
  }
  y_settings_sync();
}

using Handler = void (*)();

struct Command {
  const char *name;
  int min_words, max_words;
  Handler handler;
  const char *synopsis;
  const char *description;
};

// In dispatch order; "help" is handled before the table is searched.
const Command kCommands[] = {
    {"help", 1, 1 << 30, nullptr, N_("[COMMAND]"), N_("Print help")},
    {"--version", 1, 1, ysettings_print_version, "", N_("Print version information and exit")},
    {"list-schemas", 1, 1, ysettings_list_schemas, "",
     N_("List the installed (non-relocatable) schemas")},
    {"list-relocatable-schemas", 1, 1, ysettings_list_relocatable_schemas, "",
     N_("List the installed relocatable schemas")},
    {"list-keys", 2, 2, ysettings_list_keys, N_("SCHEMA[:PATH]"), N_("List the keys in SCHEMA")},
    {"list-children", 2, 2, ysettings_list_children, N_("SCHEMA[:PATH]"),
     N_("List the children of SCHEMA")},
    {"list-recursively", 1, 2, ysettings_list_recursively, N_("[SCHEMA[:PATH]]"),
     N_("List keys and values, recursively\nIf no SCHEMA is given, list all keys\n")},
    {"range", 3, 3, ysettings_range, N_("SCHEMA[:PATH] KEY"),
     N_("Query the range of valid values for KEY")},
    {"get", 3, 3, ysettings_get, N_("SCHEMA[:PATH] KEY"), N_("Get the value of KEY")},
    {"set", 4, 4, ysettings_set, N_("SCHEMA[:PATH] KEY VALUE"),
     N_("Set the value of KEY to VALUE")},
    {"reset", 3, 3, ysettings_reset, N_("SCHEMA[:PATH] KEY"), N_("Reset KEY to its default value")},
    {"reset-recursively", 2, 2, ysettings_reset_recursively, N_("SCHEMA[:PATH]"),
     N_("Reset all keys in SCHEMA to their defaults")},
    {"writable", 3, 3, ysettings_writable, N_("SCHEMA[:PATH] KEY"), N_("Check if KEY is writable")},
    {"monitor", 2, 3, ysettings_monitor, N_("SCHEMA[:PATH] [KEY]"),
     N_("Monitor KEY for changes.\nIf no KEY is specified, monitor all keys in SCHEMA.\nUse ^C "
        "to stop monitoring.\n")},
};

// Matches by name alone, for help, where the number of words given to the command does not matter.
const Command *find_command(const char *name) {
  for (const Command &command : kCommands)
    if (std::strcmp(command.name, name) == 0) return &command;
  return nullptr;
}

int ysettings_help(bool requested, const char *command) {
  std::string text;
  const Command *known = command ? find_command(command) : nullptr;
  if (known) {
    const char *synopsis = known->synopsis;
    text = y_str_printf(_("Usage:\n  ysettings [--schemadir SCHEMADIR] %s %s\n\n%s\n\n"), command,
                        synopsis[0] ? _(synopsis) : "", _(known->description));
    text += _("Arguments:\n");
    text += _("  SCHEMADIR A directory to search for additional schemas\n");
    if (std::strstr(synopsis, "[COMMAND]"))
      text += _("  COMMAND   The (optional) command to explain\n");
    else if (std::strstr(synopsis, "SCHEMA"))
      text += _("  SCHEMA    The name of the schema\n"
                "  PATH      The path, for relocatable schemas\n");
    if (std::strstr(synopsis, "[KEY]"))
      text += _("  KEY       The (optional) key within the schema\n");
    else if (std::strstr(synopsis, "KEY"))
      text += _("  KEY       The key within the schema\n");
    if (std::strstr(synopsis, "VALUE")) text += _("  VALUE     The value to set\n");
    text += "\n";
  } else {
    if (command) {
      text = y_str_printf(_("Unknown command %s\n\n"), command);
      requested = false;
    }
    text += _("Usage:\n"
              "  ysettings --version\n"
              "  ysettings [--schemadir SCHEMADIR] COMMAND [ARGS...]\n"
              "\n"
              "Commands:\n"
              "  help                      Show this information\n"
              "  list-schemas              List installed schemas\n"
              "  list-relocatable-schemas  List relocatable schemas\n"
              "  list-keys                 List keys in a schema\n"
              "  list-children             List children of a schema\n"
              "  list-recursively          List keys and values, recursively\n"
              "  range                     Queries the range of a key\n"
              "  get                       Get the value of a key\n"
              "  set                       Set the value of a key\n"
              "  reset                     Reset the value of a key\n"
              "  reset-recursively         Reset all values in a given schema\n"
              "  writable                  Check if a key is writable\n"
              "  monitor                   Watch for changes\n"
              "\n"
              "Use 'ysettings help COMMAND' to get detailed help.\n\n");
  }
  if (requested)
    std::printf("%s", text.c_str());
  else
    y_printerr("%s\n", text.c_str());
  return requested ? 0 : 1;
}

// The schema step: resolves SCHEMA[:PATH] into the schema and its settings.
void resolve_schema(const char *word) {
  if (!*word) {
    y_printerr(_("Empty schema name given\n"));
    std::exit(1);
  }
  YStrvPtr parts(y_strsplit(word, ":", 2));
  const char *schema_id = parts.get()[0];
  const char *path = parts.get()[1];
  global_schema = y_settings_schema_source_lookup(global_schema_source, schema_id, true);
  if (path) {
    if (!check_relocatable_schema(global_schema, schema_id) || !check_path(path)) std::exit(1);
  } else if (!check_schema(global_schema, schema_id)) {
    std::exit(1);
  }
  global_settings = y_settings_new_full(global_schema, nullptr, path);
}

}  // namespace

int main(int argc, char **argv) {
  y_i18n_init();
  y_set_prgname("ysettings");
  if (argc < 2) return ysettings_help(false, nullptr);

  global_schema_source = y_settings_schema_source_ref(y_settings_schema_source_get_default());
  char **words = argv + 1;
  int n_words = argc - 1;
  if (n_words >= 3 && std::strcmp(words[0], "--schemadir") == 0) {
    YErrorHolder error;
    YSettingsSchemaSource *source = y_settings_schema_source_new_from_directory(
        words[1], global_schema_source, false, error.out());
    y_settings_schema_source_unref(global_schema_source);
    if (!source) {
      y_printerr(_("Could not load schemas from %s: %s\n"), words[1], error->message);
      return 1;
    }
    global_schema_source = source;
    words += 2;
    n_words -= 2;
  }

  if (std::strcmp(words[0], "help") == 0)
    return ysettings_help(true, n_words > 1 ? words[1] : nullptr);

  const Command *command = nullptr;
  for (const Command &row : kCommands) {
    if (!row.handler) continue;
    if (std::strcmp(row.name, words[0]) == 0 && n_words >= row.min_words &&
        n_words <= row.max_words) {
      command = &row;
      break;
    }
  }
  if (!command) return ysettings_help(false, words[0]);

  if (n_words >= 2) resolve_schema(words[1]);
  if (n_words >= 3) {
    if (!y_settings_schema_has_key(global_schema, words[2])) {
      y_printerr(_("No such key '%s'\n"), words[2]);
      return 1;
    }
    global_key = words[2];
    global_schema_key = y_settings_schema_get_key(global_schema, global_key);
  }
  if (n_words == 4) global_value = words[3];

  command->handler();

  std::fflush(stdout);
  if (global_schema_source) y_settings_schema_source_unref(global_schema_source);
  if (global_schema_key) y_settings_schema_key_unref(global_schema_key);
  if (global_schema) y_settings_schema_unref(global_schema);
  if (global_settings) y_object_unref(global_settings);
  global_schema_source = nullptr;
  global_schema_key = nullptr;
  global_schema = nullptr;
  global_settings = nullptr;
  return 0;
}
