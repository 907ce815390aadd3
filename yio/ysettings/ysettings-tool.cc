// The command table of ysettings and the steps every command shares:
// --schemadir, the SCHEMA[:PATH], KEY and VALUE arguments, and help.
#include "ysettings-tool.h"

#include <cstring>
#include <string>

#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/strfuncs.h"
#include "yobject/object.h"
#include "ylem/command-table.h"
#include "ysettings-commands.h"

namespace ysettings {
namespace {

using Command = YCommand<int (*)(const Invocation &)>;

// The argument lines of the per-command help, each laid out by its
// translator.
constexpr YCommandArgument kSchemadir[] = {
    {N_("  SCHEMADIR A directory to search for additional schemas\n")}};
constexpr YCommandArgument kCommandWord[] = {
    {N_("  SCHEMADIR A directory to search for additional schemas\n")},
    {N_("  COMMAND   The (optional) command to explain\n")}};
// Expands to two array elements, the second holding the SCHEMA and PATH lines in one string, so
// that a list can append its own elements after a comma.
#define SCHEMA_LINES                                                    \
  {N_("  SCHEMADIR A directory to search for additional schemas\n")}, { \
    N_("  SCHEMA    The name of the schema\n"                           \
       "  PATH      The path, for relocatable schemas\n")               \
  }
constexpr YCommandArgument kSchema[] = {SCHEMA_LINES};
constexpr YCommandArgument kSchemaKey[] = {SCHEMA_LINES,
                                           {N_("  KEY       The key within the schema\n")}};
constexpr YCommandArgument kSchemaOptionalKey[] = {
    SCHEMA_LINES, {N_("  KEY       The (optional) key within the schema\n")}};
constexpr YCommandArgument kSchemaKeyValue[] = {SCHEMA_LINES,
                                                {N_("  KEY       The key within the schema\n")},
                                                {N_("  VALUE     The value to set\n")}};
#undef SCHEMA_LINES

// Dispatch tries the rows in this order. "help" is answered before the
// table is searched, with any number of words, so it needs no handler.
constexpr Command kCommandRows[] = {
    {"help", N_("[COMMAND]"), N_("Print help"), N_("Show this information"), 1, kYCommandAnyWords,
     nullptr, kCommandWord},
    {"--version", "", N_("Print version information and exit"), nullptr, 1, 1,
     ysettings_print_version, kSchemadir},
    {"list-schemas", "", N_("List the installed (non-relocatable) schemas"),
     N_("List installed schemas"), 1, 1, ysettings_list_schemas, kSchemadir},
    {"list-relocatable-schemas", "", N_("List the installed relocatable schemas"),
     N_("List relocatable schemas"), 1, 1, ysettings_list_relocatable_schemas, kSchemadir},
    {"list-keys", N_("SCHEMA[:PATH]"), N_("List the keys in SCHEMA"), N_("List keys in a schema"),
     2, 2, ysettings_list_keys, kSchema},
    {"list-children", N_("SCHEMA[:PATH]"), N_("List the children of SCHEMA"),
     N_("List children of a schema"), 2, 2, ysettings_list_children, kSchema},
    {"list-recursively", N_("[SCHEMA[:PATH]]"),
     N_("List keys and values, recursively\nIf no SCHEMA is given, list all keys\n"),
     N_("List keys and values, recursively"), 1, 2, ysettings_list_recursively, kSchema},
    {"range", N_("SCHEMA[:PATH] KEY"), N_("Query the range of valid values for KEY"),
     N_("Queries the range of a key"), 3, 3, ysettings_range, kSchemaKey},
    {"get", N_("SCHEMA[:PATH] KEY"), N_("Get the value of KEY"), N_("Get the value of a key"), 3, 3,
     ysettings_get, kSchemaKey},
    {"set", N_("SCHEMA[:PATH] KEY VALUE"), N_("Set the value of KEY to VALUE"),
     N_("Set the value of a key"), 4, 4, ysettings_set, kSchemaKeyValue},
    {"reset", N_("SCHEMA[:PATH] KEY"), N_("Reset KEY to its default value"),
     N_("Reset the value of a key"), 3, 3, ysettings_reset, kSchemaKey},
    {"reset-recursively", N_("SCHEMA[:PATH]"), N_("Reset all keys in SCHEMA to their defaults"),
     N_("Reset all values in a given schema"), 2, 2, ysettings_reset_recursively, kSchema},
    {"writable", N_("SCHEMA[:PATH] KEY"), N_("Check if KEY is writable"),
     N_("Check if a key is writable"), 3, 3, ysettings_writable, kSchemaKey},
    {"monitor", N_("SCHEMA[:PATH] [KEY]"),
     N_("Monitor KEY for changes.\nIf no KEY is specified, monitor all keys in SCHEMA.\nUse ^C "
        "to stop monitoring.\n"),
     N_("Watch for changes"), 2, 3, ysettings_monitor, kSchemaOptionalKey},
};
constexpr YCommandTable<Command::Run> kCommands{kCommandRows};

std::string command_help(const Command &command) {
  const char *synopsis = command.synopsis;
  // An empty synopsis, as --version has, is kept away from _(): gettext answers the empty string
  // with the catalogue's header entry, which would land in the usage line.
  std::string text =
      y_str_printf(_("Usage:\n  ysettings [--schemadir SCHEMADIR] %s %s\n\n%s\n\n"), command.name,
                   synopsis[0] ? _(synopsis) : "", _(command.description));
  text += _("Arguments:\n");
  return text + kCommands.arguments(command, "") + "\n";
}

std::string general_help() {
  std::string text =
      _("Usage:\n"
        "  ysettings --version\n"
        "  ysettings [--schemadir SCHEMADIR] COMMAND [ARGS...]\n"
        "\n"
        "Commands:\n");
  text += kCommands.summaries(26, "");
  return text + _("\nUse 'ysettings help COMMAND' to get detailed help.\n\n");
}

// Help that was asked for goes to standard output with status 0; help shown because the command
// line was wrong goes to standard error with status 1. A known command gets its own page in both
// cases.
int ysettings_help(bool requested, const char *command) {
  std::string text;
  if (const Command *known = kCommands.find(command)) {
    text = command_help(*known);
  } else {
    if (command) {
      text = y_str_printf(_("Unknown command %s\n\n"), command);
      // "help nosuch" was asked for but still counts as a failure: clearing the flag moves the
      // whole text to standard error and makes the status 1.
      requested = false;
    }
    text += general_help();
  }
  if (requested)
    std::printf("%s", text.c_str());
  else
    y_printerr("%s\n", text.c_str());
  return requested ? 0 : 1;
}

// A schema with no path of its own is the relocatable kind. Both checks below rule out a null
// schema before they ask.
bool is_relocatable_schema(YSettingsSchema *schema) {
  return y_settings_schema_get_path(schema) == nullptr;
}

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

// The length test comes first because path[n - 1] would otherwise read in front of an empty
// string. "/" passes, being its own first and last slash, as does "/a/b/"; "a/b/", "/a/b" and
// "/a//b/" each fail one of the later tests.
bool check_path(const char *path) {
  std::size_t n = std::strlen(path);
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

// The schema step: resolves SCHEMA[:PATH] into the schema and its settings.
bool resolve_schema(Invocation &run, const char *word) {
  if (!*word) {
    y_printerr(_("Empty schema name given\n"));
    return false;
  }
  // Only the first colon separates: "app:/a:b/" gives "app" and "/a:b/". Without a colon the
  // second entry is the null that ends the vector, while "app:" gives an empty path, which still
  // counts as given.
  YStrvPtr parts(y_strsplit(word, ":", 2));
  const char *schema_id = parts.get()[0];
  const char *path = parts.get()[1];
  // Stored in the invocation before it is checked, so that ~Invocation releases the reference when
  // a check below fails.
  run.global_schema = y_settings_schema_source_lookup(run.global_schema_source, schema_id, true);
  if (path) {
    if (!check_relocatable_schema(run.global_schema, schema_id) || !check_path(path)) return false;
  } else if (!check_schema(run.global_schema, schema_id)) {
    return false;
  }
  run.global_settings = y_settings_new_full(run.global_schema, nullptr, path);
  return run.global_settings != nullptr;
}

// The key step.
bool resolve_key(Invocation &run, const char *word) {
  run.global_schema_key = y_settings_schema_find_key(run.global_schema, word);
  if (!run.global_schema_key) {
    y_printerr(_("No such key '%s'\n"), word);
    return false;
  }
  // Set only once the key is found, so a handler that sees a key also has its schema key. The text
  // belongs to argv, which is why ~Invocation leaves it alone.
  run.global_key = word;
  return true;
}

// Words are resolved by position, so a command must take them in the order SCHEMA, KEY, VALUE.
// "set app size 5" has four words and fills all three; "list-recursively" alone has one and leaves
// the settings null, which its handler takes as a request for all schemas. A failed step returns
// before the handler is called.
int run_command(Invocation &run, const Command &command, char **words, int n_words) {
  if (n_words >= 2 && !resolve_schema(run, words[1])) return 1;
  if (n_words >= 3 && !resolve_key(run, words[2])) return 1;
  if (n_words == 4) run.global_value = words[3];
  return command.run(run);
}

}  // namespace
}  // namespace ysettings

int ysettings_run(int argc, char **argv) {
  using namespace ysettings;
  if (argc < 2) return ysettings_help(false, nullptr);

  Invocation run;
  // Takes a reference of its own, since the --schemadir step and ~Invocation each give up the one
  // held here.
  run.global_schema_source = y_settings_schema_source_ref(y_settings_schema_source_get_default());
  char **words = argv + 1;
  int n_words = argc - 1;
  // Three words are needed so that a command remains once the option and its directory are
  // dropped; "--schemadir DIR" alone falls through to the dispatch below.
  if (n_words >= 3 && std::strcmp(words[0], "--schemadir") == 0) {
    YErrorHolder error;
    YSettingsSchemaSource *source = y_settings_schema_source_new_from_directory(
        words[1], run.global_schema_source, false, error.out());
    y_settings_schema_source_unref(run.global_schema_source);
    // Stored even when null: the old source has just been released, and ~Invocation would release
    // it a second time if the pointer stayed.
    run.global_schema_source = source;
    if (!source) {
      y_printerr(_("Could not load schemas from %s: %s\n"), words[1], error->message);
      return 1;
    }
    words += 2;
    n_words -= 2;
  }

  // Must come before the table search, since the help row has no handler for run_command to call.
  // Words after the first topic are ignored.
  if (std::strcmp(words[0], "help") == 0)
    return ysettings_help(true, n_words > 1 ? words[1] : nullptr);
  if (const Command *command = kCommands.find(words[0], n_words))
    return run_command(run, *command, words, n_words);
  // Reached by an unknown name and by a known one with the wrong number of words; ysettings_help
  // searches by name alone and so tells the two apart.
  return ysettings_help(false, words[0]);
}
