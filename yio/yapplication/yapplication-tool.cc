// The core of yapplication: lists, launches and sends actions to installed
// applications that are started over D-Bus, through their
// "org.freedesktop.Application" interface on the session bus. One command
// word per run; no options. The command table gives the help, the word
// checks and the dispatch.
#include "yapplication-tool.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "yio/action-name.h"
#include "yio/dbus-connection.h"
#include "yio/dbus-names.h"
#include "yio/desktop-app-info.h"
#include "yio/file-uri.h"
#include "ylem/command-table.h"
#include "ylem/config.h"
#include "ylem/environ.h"
#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/strfuncs.h"
#include "ylem/variant.h"

namespace {

const char kProgram[] = "yapplication";
const char kInterface[] = "org.freedesktop.Application";

// Declared ahead because the command table needs the handlers' addresses, while app_help in turn
// reads the table.
int app_help(bool requested, const char *command);
int app_help_command(char **args);
int app_version(char **args);
int app_list(char **args);
int app_launch(char **args);
int app_action(char **args);
int app_list_actions(char **args);

// Each command runs with the words after the command word.
using Command = YCommand<int (*)(char **args)>;

// N_ only marks these texts for translation, since a constant table cannot hold a run-time lookup;
// _() translates them when they are printed.
constexpr YCommandArgument kCommandWord = {N_("COMMAND"),
                                           N_("The command to print detailed help for")};
constexpr YCommandArgument kAppId = {
    N_("APPID"), N_("Application identifier in D-Bus format (eg: org.example.viewer)")};
constexpr YCommandArgument kHelpArguments[] = {kCommandWord};
constexpr YCommandArgument kLaunchArguments[] = {
    kAppId, {N_("FILE"), N_("Optional relative or relative filenames, or URIs to open")}};
constexpr YCommandArgument kActionArguments[] = {
    kAppId,
    {N_("ACTION"), N_("The action name to invoke")},
    {N_("PARAMETER"), N_("Optional parameter to the action invocation, in YVariant format")}};
constexpr YCommandArgument kListActionsArguments[] = {kAppId};

// A command without a synopsis takes no words after its own.
constexpr Command kCommandRows[] = {
    {"help", N_("[COMMAND]"), N_("Print help"), N_("Print help"), 1, kYCommandAnyWords,
     app_help_command, kHelpArguments},
    {"version", nullptr, N_("Print version information and exit"), N_("Print version"), 1, 1,
     app_version},
    {"list-apps", nullptr,
     N_("List the installed D-Bus activatable applications (by .desktop files)"),
     N_("List applications"), 1, 1, app_list},
    {"launch", N_("APPID [FILE...]"), N_("Launch the application (with optional files to open)"),
     N_("Launch an application"), 1, kYCommandAnyWords, app_launch, kLaunchArguments},
    {"action", N_("APPID ACTION [PARAMETER]"), N_("Invoke an action on the application"),
     N_("Activate an action"), 1, kYCommandAnyWords, app_action, kActionArguments},
    {"list-actions", N_("APPID"), N_("List static actions for an application (from .desktop file)"),
     N_("List available actions"), 1, kYCommandAnyWords, app_list_actions, kListActionsArguments},
};
constexpr YCommandTable<Command::Run> kCommands{kCommandRows};

// The builder's value; the builder is released.
YVariant *builder_finish(YVariantBuilder *builder) {
  // The value has to be taken out before the builder is cleared.
  YVariant *value = y_variant_builder_end(builder);
  y_variant_builder_clear(builder);
  return value;
}

// `requested` decides both stream and exit status: help that was asked for goes to standard output
// with 0, help shown because of a mistake goes to standard error with 1. A null `command` gives
// the general list of commands.
int app_help(bool requested, const char *command) {
  std::string text;
  const Command *topic = nullptr;
  if (command) {
    topic = kCommands.find(command);
    if (!topic) {
      text += y_str_printf(_("Unknown command %s\n\n"), command);
      // An unknown topic turns the request into a failure: "help nosuch" prints this message and
      // then the general usage to standard error, and returns 1. The text is collected first
      // because the stream is not settled until here.
      requested = false;
    }
  }
  text += _("Usage:\n");
  if (topic) {
    text += y_str_printf("\n  %s %s %s\n\n", kProgram, topic->name,
                         topic->synopsis ? _(topic->synopsis) : "");
    text += y_str_printf("%s\n\n", _(topic->description));
    if (topic->synopsis) text += _("Arguments:\n") + kCommands.arguments(*topic, "   ") + "\n";
  } else {
    text += y_str_printf("\n  %s %s %s\n\n", kProgram, _("COMMAND"), _("[ARGS...]"));
    text += _("Commands:\n");
    text += kCommands.summaries(0, "   ") + "\n";
    text += y_str_printf(_("Use '%s help COMMAND' to get detailed help.\n\n"), kProgram);
  }
  if (requested)
    y_print("%s", text.c_str());
  else
    y_printerr("%s\n", text.c_str());
  return requested ? 0 : 1;
}

// Shared first step of the commands that take an application id. `args` ends with a null pointer,
// so a null first entry means that nothing followed the command word. On false the message is
// already printed and the caller just returns 1.
bool app_check_name(char **args, const char *command) {
  if (!args[0]) {
    y_printerr("%s command requires an application id to directly follow\n\n", command);
    return false;
  }
  // The id later serves as bus destination, as the source of the object path and as the stem of a
  // desktop file name, so it is checked once before any of these uses.
  if (!y_dbus_is_name(args[0])) {
    y_printerr("invalid application id: '%s'\n", args[0]);
    return false;
  }
  return true;
}

// Reached from yapplication_run when the word count does not fit the table row. `command` is the
// row's own name, so app_help finds it and prints that command's usage; the result is 1.
int app_no_args(const char *command) {
  y_printerr("'%s' takes no arguments\n\n", command);
  return app_help(false, command);
}

// A bare "help" leaves args[0] null, which selects the general help; words after the first are
// ignored.
int app_help_command(char **args) { return app_help(true, args[0]); }

int app_version(char **) {
  y_print("%s\n", YLEM_VERSION_STRING);
  return 0;
}

int app_list(char **) {
  for (YAppInfo *info : y_app_info_get_all()) {
    YDesktopAppInfo *desktop = y_desktop_app_info_cast(info);
    // The cast gives null for entries that are not desktop files, so it is tested before the key
    // is read.
    if (desktop && y_desktop_app_info_get_boolean(desktop, "DBusActivatable")) {
      std::string id = y_app_info_get_id(info);
      const std::string suffix = ".desktop";
      // Prints the id in the form the other commands accept: "org.example.viewer.desktop" becomes
      // "org.example.viewer". An id without the suffix is not listed.
      if (id.ends_with(suffix)) y_print("%s\n", id.substr(0, id.size() - suffix.size()).c_str());
    }
    // The loop releases one reference per entry, whether or not it was printed; `desktop` is the
    // same object and gets no release of its own.
    y_object_unref(info);
  }
  return 0;
}

// Derives the object path from the application id: "org.example.my-app" gives
// "/org/example/my_app". Dashes are replaced because D-Bus allows only letters, digits and
// underscores in path elements.
std::string app_path_for_id(const char *app_id) {
  std::string path = "/";
  for (const char *p = app_id; *p; p++) path += *p == '.' ? '/' : *p == '-' ? '_' : *p;
  return path;
}

// The "a{sv}" dictionary sent with every request.
YVariant *app_get_platform_data() {
  YVariantBuilder builder;
  y_variant_builder_init(&builder, Y_VARIANT_TYPE_VARDICT);
  // Without this variable the dictionary is sent empty, as the interface's methods still expect
  // the argument.
  const char *startup_id = y_getenv("DESKTOP_STARTUP_ID");
  // A bus string must be UTF-8; an id that is not cannot be passed on.
  if (startup_id && y_utf8_validate(startup_id, -1, nullptr))
    y_variant_builder_add(&builder, "{sv}", "desktop-startup-id", y_variant_new_string(startup_id));
  return builder_finish(&builder);
}

// Sends one method call to the application and waits for the reply, returning the exit status.
// Nothing is started here directly: the message goes to the bus name equal to `app_id`, and the
// bus starts its owner if needed. `parameters` is handed over by the caller, which must not
// release it.
int app_call(const char *app_id, const char *method_name, YVariant *parameters) {
  YErrorHolder error;
  YDBusConnection *session = y_bus_get_sync(Y_BUS_TYPE_SESSION, error.out());
  if (!session) {
    // No call will take the parameters over on this path, so the floating value is turned into a
    // real reference and dropped.
    y_variant_unref(y_variant_ref_sink(parameters));
    y_printerr("unable to connect to D-Bus: %s\n", error->message);
    return 1;
  }
  std::string path = app_path_for_id(app_id);
  YVariant *result = y_dbus_connection_call_sync(session, app_id, path.c_str(), kInterface,
                                                 method_name, parameters, Y_VARIANT_TYPE_UNIT,
                                                 Y_DBUS_CALL_FLAGS_NONE, -1, error.out());
  y_object_unref(session);
  if (!result) {
    y_printerr("error sending %s message to application: %s\n", method_name, error->message);
    return 1;
  }
  // The reply must be an empty tuple, so only its arrival matters.
  y_variant_unref(result);
  return 0;
}

// The "@" in the format inserts an already built value, whose type must be exactly the one written
// after it.
int app_activate(const char *app_id) {
  return app_call(app_id, "Activate", y_variant_new("(@a{sv})", app_get_platform_data()));
}

int app_launch(char **args) {
  if (!app_check_name(args, "launch")) return 1;
  // Without files the application gets "Activate"; with at least one it gets "Open" and the list
  // of URIs.
  if (!args[1]) return app_activate(args[0]);

  YVariantBuilder files;
  y_variant_builder_init(&files, Y_VARIANT_TYPE_STRING_ARRAY);
  for (char **arg = args + 1; *arg; arg++) {
    // The application runs with its own working directory, so a relative name is resolved here and
    // sent as a URI.
    YFile *file = y_file_new_for_commandline_arg(*arg);
    char *uri = y_file_get_uri(file);
    y_variant_builder_add(&files, "s", uri);
    y_free(uri);
    y_object_unref(file);
  }
  return app_call(args[0], "Open",
                  y_variant_new("(@as@a{sv})", builder_finish(&files), app_get_platform_data()));
}

int app_action(char **args) {
  if (!app_check_name(args, "action")) return 1;
  if (!args[1]) {
    y_printerr("action name must be given after application id\n");
    return 1;
  }
  if (!y_action_name_is_valid(args[1])) {
    y_printerr(
        "invalid action name: '%s'\n"
        "action names must consist of only alphanumerics, '-' and '.'\n",
        args[1]);
    return 1;
  }

  // An optional parameter travels as an array of variants: empty when none was given, one element
  // otherwise.
  YVariantBuilder params;
  y_variant_builder_init(&params, Y_VARIANT_TYPE("av"));
  if (args[2]) {
    YErrorHolder error;
    // No expected type is passed, so the type of the parameter follows from the text alone.
    YVariant *parameter = y_variant_parse(nullptr, args[2], nullptr, nullptr, error.out());
    if (!parameter) {
      char *context = y_variant_parse_error_print_context(error.get(), args[2]);
      y_printerr("error parsing action parameter: %s\n", context);
      y_free(context);
      // An early return does not reach builder_finish, so the builder has to be cleared here.
      y_variant_builder_clear(&params);
      return 1;
    }
    y_variant_builder_add(&params, "v", parameter);
    // Extra words are noticed only after the parameter has parsed, so a malformed parameter is
    // reported first.
    if (args[3]) {
      y_printerr("actions accept a maximum of one parameter\n");
      y_variant_builder_clear(&params);
      return 1;
    }
  }
  return app_call(
      args[0], "ActivateAction",
      y_variant_new("(s@av@a{sv})", args[1], builder_finish(&params), app_get_platform_data()));
}

int app_list_actions(char **args) {
  if (!app_check_name(args, "list-actions")) return 1;
  if (args[1]) {
    y_printerr("%s", _("list-actions command takes only the application id"));
    app_help(false, "list-actions");
  }
  // Actions are read from the installed desktop file, without contacting the bus, so the
  // application need not be running.
  std::string desktop_id = std::string(args[0]) + ".desktop";
  YDesktopAppInfo *info = y_desktop_app_info_new(desktop_id.c_str());
  if (!info) {
    y_printerr("unable to find desktop file for application %s\n", args[0]);
    return 1;
  }
  // The list ends with a null pointer and is read in full before `info` is released.
  for (const char *const *action = y_desktop_app_info_list_actions(info); *action; action++)
    y_print("%s\n", *action);
  y_object_unref(info);
  return 0;
}

}  // namespace

int yapplication_run(int argc, char **argv) {
  // Running the program without any word counts as asking for help, so it prints to standard
  // output and returns 0.
  if (argc < 2) return app_help(true, nullptr);
  const char *command = argv[1];
  // With only a command word this points at the null that ends argv, which is how handlers
  // recognise missing words.
  char **args = argv + 2;
  const Command *topic = kCommands.find(command);
  if (!topic) {
    y_printerr("unrecognised command: %s\n\n", command);
    return app_help(false, nullptr);
  }
  // The limits in the table count the command word itself, hence argc - 1: "version" gives 1 and
  // passes, "version x" gives 2 and is refused. Commands that need an id also have a minimum of 1,
  // so its absence is reported by app_check_name instead.
  if (!kCommands.accepts(*topic, argc - 1)) return app_no_args(topic->name);
  return topic->run(args);
}
