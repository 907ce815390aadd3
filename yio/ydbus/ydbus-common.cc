// The parts every ydbus command shares.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "yio/dbus-introspection.h"
#include "ydbus-tool.h"
#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/output.h"
#include "ylem/strfuncs.h"
#include "ylem/variant.h"

namespace {

yboolean opt_connection_system = FALSE;
yboolean opt_connection_session = FALSE;
char *opt_connection_address = nullptr;

const YOptionEntry connection_entries[] = {
    {"system", 'y', 0, Y_OPTION_ARG_NONE, &opt_connection_system, N_("Connect to the system bus"),
     nullptr},
    {"session", 'e', 0, Y_OPTION_ARG_NONE, &opt_connection_session,
     N_("Connect to the session bus"), nullptr},
    {"address", 'a', 0, Y_OPTION_ARG_STRING, &opt_connection_address,
     N_("Connect to given D-Bus address"), nullptr},
    Y_OPTION_ENTRY_NULL,
};

constexpr int kListTimeoutMs = 3000;

// Calls Introspect on (name, path) and parses the answer; prints the
// failure and returns null.
YDBusNodeInfo *introspect_node(YDBusConnection *c, const char *name, const char *path) {
  YErrorHolder error;
  YVariantPtr result = YVariantPtr::adopt(y_dbus_connection_call_sync(
      c, name, path, "org.freedesktop.DBus.Introspectable", "Introspect", nullptr,
      Y_VARIANT_TYPE("(s)"), Y_DBUS_CALL_FLAGS_NONE, kListTimeoutMs, error.out()));
  if (!result) {
    y_printerr(_("Error: %s\n"), error->message);
    return nullptr;
  }
  const char *xml = nullptr;
  y_variant_get(result.get(), "(&s)", &xml);
  YDBusNodeInfo *node = y_dbus_node_info_new_for_xml(xml, error.out());
  if (!node) y_printerr(_("Error parsing introspection XML: %s\n"), error->message);
  return node;
}

bool add_names(YDBusConnection *c, const char *method, std::set<std::string> *names) {
  YErrorHolder error;
  YVariantPtr result = YVariantPtr::adopt(y_dbus_connection_call_sync(
      c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, nullptr,
      Y_VARIANT_TYPE("(as)"), Y_DBUS_CALL_FLAGS_NONE, kListTimeoutMs, error.out()));
  if (!result) {
    y_printerr(_("Error: %s\n"), error->message);
    return false;
  }
  YVariantPtr list = YVariantPtr::adopt(y_variant_get_child_value(result.get(), 0));
  ysize n = y_variant_n_children(list.get());
  for (ysize i = 0; i < n; ++i) {
    YVariantPtr name = YVariantPtr::adopt(y_variant_get_child_value(list.get(), i));
    names->insert(y_variant_get_string(name.get(), nullptr));
  }
  return true;
}

}  // namespace

void remove_arg(int num, int *argc, char **argv[]) {
  y_assert(num <= *argc);
  y_free((*argv)[num]);
  for (int n = num; (*argv)[n] != nullptr; ++n) (*argv)[n] = (*argv)[n + 1];
  (*argc)--;
}

void modify_argv0_for_command(int *argc, char **argv[], const char *command) {
  y_assert(*argc >= 2 && strcmp((*argv)[1], command) == 0);
  char *word0 = y_strdup_printf("%s %s", (*argv)[0], command);
  remove_arg(1, argc, argv);
  y_free((*argv)[0]);
  (*argv)[0] = word0;
}

YOptionGroup *connection_get_group() {
  YOptionGroup *g =
      y_option_group_new("connection", N_("Connection Endpoint Options:"),
                         N_("Options specifying the connection endpoint"), nullptr, nullptr);
  y_option_group_set_translation_domain(g, YLEM_GETTEXT_PACKAGE);
  y_option_group_add_entries(g, connection_entries);
  return g;
}

YDBusConnection *connection_get_dbus_connection(YError **error) {
  int endpoints = (opt_connection_system ? 1 : 0) + (opt_connection_session ? 1 : 0) +
                  (opt_connection_address ? 1 : 0);
  if (endpoints == 0) {
    y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_FAILED,
                        _("No connection endpoint specified"));
    return nullptr;
  }
  if (endpoints > 1) {
    y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_FAILED,
                        _("Multiple connection endpoints specified"));
    return nullptr;
  }
  if (opt_connection_system) return y_bus_get_sync(Y_BUS_TYPE_SYSTEM, error);
  if (opt_connection_session) return y_bus_get_sync(Y_BUS_TYPE_SESSION, error);
  return y_dbus_connection_new_for_address_sync(
      opt_connection_address, Y_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, error);
}

void print_names(YDBusConnection *c, bool include_unique_names) {
  std::set<std::string> names;  // byte-wise order
  if (!add_names(c, "ListNames", &names)) return;
  if (!add_names(c, "ListActivatableNames", &names)) return;
  // The listing connection's own name is gone as soon as completion ends.
  const char *own = y_dbus_connection_get_unique_name(c);
  for (const std::string &name : names) {
    if (!include_unique_names && name[0] == ':') continue;
    if (own && name == own) continue;
    y_print("%s \n", name.c_str());
  }
}

bool ObjectWalk::visit(const std::string &path) {
  if (stopped_) return false;
  if (visited_.count(path)) return false;
  if (visited_.size() >= static_cast<size_t>(kMaxObjects)) {
    stopped_ = true;
    y_printerr(_("Error: Stopping after %d objects\n"), kMaxObjects);
    return false;
  }
  visited_.insert(path);
  return true;
}

std::string child_object_path(const char *parent, const char *child_name) {
  if (!child_name || !*child_name) return "";
  if (strcmp(parent, "/") == 0) return std::string("/") + child_name;
  return std::string(parent) + "/" + child_name;
}

namespace {

// A peer can make up children without end; the walk stops at the depth the
// wire allows for nested containers.
constexpr int kMaxPathDepth = 64;

void print_paths_below(YDBusConnection *c, const char *name, const char *path, int depth,
                       ObjectWalk *walk) {
  if (depth > kMaxPathDepth) {
    y_printerr(_("Error: %s is nested too deeply\n"), path);
    return;
  }
  if (y_stdout_failed() || !walk->visit(path)) return;
  YDBusNodeInfoPtr node(introspect_node(c, name, path));
  if (!node) return;
  if (node->interfaces) y_print("%s \n", path);
  for (YDBusNodeInfo **child = node->nodes; child && *child; ++child) {
    std::string child_path = child_object_path(path, (*child)->path);
    if (!child_path.empty()) print_paths_below(c, name, child_path.c_str(), depth + 1, walk);
  }
}

}  // namespace

void print_paths(YDBusConnection *c, const char *name, const char *path) {
  ObjectWalk walk;
  print_paths_below(c, name, path, 0, &walk);
}

void print_methods(YDBusConnection *c, const char *name, const char *path) {
  YDBusNodeInfoPtr node(introspect_node(c, name, path));
  if (!node) return;
  for (YDBusInterfaceInfo **i = node->interfaces; i && *i; ++i)
    for (YDBusMethodInfo **m = (*i)->methods; m && *m; ++m)
      y_print("%s.%s \n", (*i)->name, (*m)->name);
}

YDBusConnection *command_preamble(const CommandSpec &spec, int *argc, char **argv[],
                                  bool request_completion, const char *completion_prev,
                                  CompletionRequests *requests) {
  modify_argv0_for_command(argc, argv, spec.command);

  YOptionContext *context = y_option_context_new(nullptr);
  if (request_completion && spec.ignore_unknown_in_completion)
    y_option_context_set_ignore_unknown_options(context, TRUE);
  y_option_context_set_help_enabled(context, FALSE);
  y_option_context_set_summary(context, _(spec.summary));
  y_option_context_add_main_entries(context, spec.entries, YLEM_GETTEXT_PACKAGE);
  y_option_context_add_group(context, connection_get_group());

  if (request_completion && spec.prescan_dest_and_path) {
    if (*argc > 1 && strcmp((*argv)[*argc - 1], "--dest") == 0) {
      requests->names = true;
      remove_arg(*argc - 1, argc, argv);
    }
    if (*argc > 1 && strcmp((*argv)[*argc - 1], "--object-path") == 0) {
      requests->paths = true;
      remove_arg(*argc - 1, argc, argv);
    }
    if (spec.prescan_method && *argc > 1 && strcmp((*argv)[*argc - 1], "--method") == 0) {
      requests->methods = true;
      remove_arg(*argc - 1, argc, argv);
    }
  }

  // The vector is ours: words the parser takes out are freed.
  YErrorHolder error;
  bool parsed = y_option_context_parse_strv(context, argv, error.out());
  *argc = static_cast<int>(y_strv_length(*argv));
  if (!parsed && !request_completion) {
    char *help = y_option_context_get_help(context, FALSE, nullptr);
    y_printerr("%s", help);
    y_free(help);
    y_option_context_free(context);
    return nullptr;
  }
  y_option_context_free(context);

  YDBusConnection *c = connection_get_dbus_connection(error.out());
  if (!c) {
    if (request_completion) {
      if (y_strcmp0(completion_prev, "--address") == 0)
        y_print("unix:\ntcp:\nnonce-tcp:\n");
      else
        y_print("--system \n--session \n--address \n");
    } else {
      y_printerr(_("Error connecting: %s\n"), error->message);
    }
    return nullptr;
  }
  return c;
}

bool destination_step(YDBusConnection *c, const char *dest, bool request_completion,
                      const char *completion_prev, const CompletionRequests &requests) {
  if (!y_dbus_connection_get_unique_name(c)) return true;
  if (requests.names) {
    print_names(c, false);
    return false;
  }
  if (!dest) {
    if (request_completion)
      y_print("--dest \n");
    else
      y_printerr(_("Error: Destination is not specified\n"));
    return false;
  }
  if (request_completion && y_strcmp0(completion_prev, "--dest") == 0) {
    print_names(c, dest[0] == ':');
    return false;
  }
  return true;
}

bool object_path_step(YDBusConnection *c, const char *dest, const char *path, bool path_required,
                      bool request_completion, const char *completion_prev,
                      const CompletionRequests &requests) {
  if (requests.paths) {
    print_paths(c, dest, "/");
    return false;
  }
  if (!path) {
    if (request_completion) {
      y_print("--object-path \n");
      return false;
    }
    if (path_required) {
      y_printerr(_("Error: Object path is not specified\n"));
      return false;
    }
    return true;
  }
  if (request_completion && y_strcmp0(completion_prev, "--object-path") == 0) {
    std::string parent = path;
    size_t slash = parent.rfind('/');
    if (slash == 0)
      parent.resize(1);
    else if (slash != std::string::npos)
      parent.resize(slash);
    print_paths(c, dest, parent.c_str());
    return false;
  }
  if (!request_completion && !y_variant_is_object_path(path)) {
    y_printerr(_("Error: %s is not a valid object path\n"), path);
    return false;
  }
  return true;
}
