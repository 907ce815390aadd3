// ydbus call and emit: positional words in the variant text form become the
// argument tuple; call types them from the method's introspection data.
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "yio/dbus-introspection.h"
#include "yio/dbus-names.h"
#include "ydbus-tool.h"
#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/ptr.h"
#include "ylem/strfuncs.h"
#include "ylem/variant.h"

namespace {

char *opt_emit_dest = nullptr;
char *opt_emit_object_path = nullptr;
char *opt_emit_signal = nullptr;

const YOptionEntry emit_entries[] = {
    {"dest", 'd', 0, Y_OPTION_ARG_STRING, &opt_emit_dest,
     N_("Optional destination for signal (unique name)"), nullptr},
    {"object-path", 'o', 0, Y_OPTION_ARG_STRING, &opt_emit_object_path,
     N_("Object path to emit signal on"), nullptr},
    {"signal", 's', 0, Y_OPTION_ARG_STRING, &opt_emit_signal, N_("Signal and interface name"),
     nullptr},
    Y_OPTION_ENTRY_NULL,
};

char *opt_call_dest = nullptr;
char *opt_call_object_path = nullptr;
char *opt_call_method = nullptr;
int opt_call_timeout = -1;

const YOptionEntry call_entries[] = {
    {"dest", 'd', 0, Y_OPTION_ARG_STRING, &opt_call_dest,
     N_("Destination name to invoke method on"), nullptr},
    {"object-path", 'o', 0, Y_OPTION_ARG_STRING, &opt_call_object_path,
     N_("Object path to invoke method on"), nullptr},
    {"method", 'm', 0, Y_OPTION_ARG_STRING, &opt_call_method, N_("Method and interface name"),
     nullptr},
    {"timeout", 't', 0, Y_OPTION_ARG_INT, &opt_call_timeout, N_("Timeout in seconds"), nullptr},
    Y_OPTION_ENTRY_NULL,
};

using TypeList = std::vector<YPtr<YVariantType, y_variant_type_free>>;

// The quoted retry: the word as a double-quoted string literal.
YVariant *_y_variant_parse_me_harder(const YVariantType *type, const char *given_str,
                                     YError **error) {
  std::string s = "\"";
  for (const char *p = given_str; *p; ++p) {
    if (*p == '"')
      s += "\\\"";
    else
      s += *p;
  }
  s += "\"";
  return y_variant_parse(type, s.c_str(), nullptr, nullptr, error);
}

// Parses one positional word; on failure returns null with the context
// message of the first attempt in *context.
YVariant *parse_word(const YVariantType *type, const char *word, std::string *context) {
  YErrorHolder error;
  YVariant *value = y_variant_parse(type, word, nullptr, nullptr, error.out());
  if (value) return value;
  char *message = y_variant_parse_error_print_context(error.get(), word);
  *context = message;
  y_free(message);
  error.reset();
  return _y_variant_parse_me_harder(type, word, error.out());
}

// The positional words from argv[1] on as one tuple, each word of the type
// at its place in types (when the signature is known) or of any type; on a
// word that does not parse, says which and returns null.
YVariant *parse_parameters(int argc, char **argv, const TypeList *types) {
  YVariantBuilderGuard builder(Y_VARIANT_TYPE_TUPLE);
  for (int n = 1; n < argc; ++n) {
    const YVariantType *type = nullptr;
    size_t index = static_cast<size_t>(n - 1);
    if (types) {
      if (index < types->size())
        type = (*types)[index].get();
      else if (index == types->size())
        y_printerr("Warning: Introspection data indicates %d parameters but more was passed\n",
                   static_cast<int>(types->size()));
    }
    std::string context;
    YVariant *value = parse_word(type, argv[n], &context);
    if (!value) {
      if (type) {
        std::string type_string = y_variant_type_string(type);
        y_printerr(_("Error parsing parameter %d of type '%s': %s\n"), n, type_string.c_str(),
                   context.c_str());
      } else {
        y_printerr(_("Error parsing parameter %d: %s\n"), n, context.c_str());
      }
      return nullptr;
    }
    y_variant_builder_add_value(builder.get(), value);
  }
  return builder.end();
}

bool call_helper_get_method_in_signature(YDBusConnection *c, const char *dest, const char *path,
                                         const char *interface_name, const char *method_name,
                                         TypeList *list, YError **error) {
  YVariantPtr result = YVariantPtr::adopt(y_dbus_connection_call_sync(
      c, dest, path, "org.freedesktop.DBus.Introspectable", "Introspect", nullptr,
      Y_VARIANT_TYPE("(s)"), Y_DBUS_CALL_FLAGS_NONE, 3000, error));
  if (!result) return false;
  const char *xml = nullptr;
  y_variant_get(result.get(), "(&s)", &xml);
  YDBusNodeInfoPtr node(y_dbus_node_info_new_for_xml(xml, error));
  if (!node) return false;
  bool ok = false;
  YDBusInterfaceInfo *iface = y_dbus_node_info_lookup_interface(node.get(), interface_name);
  YDBusMethodInfo *method =
      iface ? y_dbus_interface_info_lookup_method(iface, method_name) : nullptr;
  if (!iface) {
    y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_FAILED,
                _("Warning: According to introspection data, interface '%s' does not exist\n"),
                interface_name);
  } else if (!method) {
    y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_FAILED,
                _("Warning: According to introspection data, method '%s' does not exist on "
                  "interface '%s'\n"),
                method_name, interface_name);
  } else {
    for (YDBusArgInfo **a = method->in_args; a && *a; ++a)
      list->emplace_back(y_variant_type_new((*a)->signature));
    ok = true;
  }
  return ok;
}

}  // namespace

bool handle_emit(int *argc, char **argv[], bool request_completion, const char *,
                 const char *completion_prev) {
  CompletionRequests requests;
  CommandSpec spec{"emit", N_("Emit a signal."), emit_entries, false, false, false};
  YDBusConnectionPtr c(
      command_preamble(spec, argc, argv, request_completion, completion_prev, &requests));
  if (!c || request_completion) return false;

  if (!opt_emit_object_path) {
    y_printerr(_("Error: object path not specified.\n"));
    return false;
  }
  if (!y_variant_is_object_path(opt_emit_object_path)) {
    y_printerr(_("Error: %s is not a valid object path\n"), opt_emit_object_path);
    return false;
  }
  if (!opt_emit_signal) {
    y_printerr(_("Error: signal not specified.\n"));
    return false;
  }
  const char *dot = strrchr(opt_emit_signal, '.');
  if (!dot) {
    y_printerr(_("Error: signal must be the fully-qualified name.\n"));
    return false;
  }
  std::string interface_name(opt_emit_signal, static_cast<size_t>(dot - opt_emit_signal));
  std::string signal_name(dot + 1);
  if (!y_dbus_is_interface_name(interface_name.c_str())) {
    y_printerr(_("Error: %s is not a valid interface name\n"), interface_name.c_str());
    return false;
  }
  if (!y_dbus_is_member_name(signal_name.c_str())) {
    y_printerr(_("Error: %s is not a valid member name\n"), signal_name.c_str());
    return false;
  }
  if (opt_emit_dest && !y_dbus_is_unique_name(opt_emit_dest)) {
    y_printerr(_("Error: %s is not a valid unique bus name.\n"), opt_emit_dest);
    return false;
  }

  YVariantPtr parameters(parse_parameters(*argc, *argv, nullptr));
  if (!parameters) return false;

  YErrorHolder error;
  if (!y_dbus_connection_emit_signal(c.get(), opt_emit_dest, opt_emit_object_path,
                                     interface_name.c_str(), signal_name.c_str(), parameters.get(),
                                     error.out())) {
    y_printerr(_("Error: %s\n"), error->message);
    return false;
  }
  if (!y_dbus_connection_flush_sync(c.get(), error.out())) {
    y_printerr(_("Error flushing connection: %s\n"), error->message);
    return false;
  }
  return true;
}

bool handle_call(int *argc, char **argv[], bool request_completion, const char *,
                 const char *completion_prev) {
  CompletionRequests requests;
  CommandSpec spec{"call", N_("Invoke a method on a remote object."), call_entries, false, true,
                   true};
  YDBusConnectionPtr c(
      command_preamble(spec, argc, argv, request_completion, completion_prev, &requests));
  if (!c) return false;
  if (!destination_step(c.get(), opt_call_dest, request_completion, completion_prev, requests))
    return false;
  if (!object_path_step(c.get(), opt_call_dest, opt_call_object_path, true, request_completion,
                        completion_prev, requests))
    return false;

  if (requests.methods) {
    print_methods(c.get(), opt_call_dest, opt_call_object_path);
    return false;
  }
  if (!opt_call_method) {
    if (request_completion)
      y_print("--method \n");
    else
      y_printerr(_("Error: Method name is not specified\n"));
    return false;
  }
  if (request_completion) {
    if (y_strcmp0(completion_prev, "--method") == 0)
      print_methods(c.get(), opt_call_dest, opt_call_object_path);
    return false;
  }
  const char *dot = strrchr(opt_call_method, '.');
  if (!dot) {
    y_printerr(_("Error: Method name '%s' is invalid\n"), opt_call_method);
    return false;
  }
  std::string interface_name(opt_call_method, static_cast<size_t>(dot - opt_call_method));
  std::string method_name(dot + 1);

  TypeList in_signature;
  bool have_signature;
  {
    YErrorHolder ignored;
    have_signature = call_helper_get_method_in_signature(
        c.get(), opt_call_dest, opt_call_object_path, interface_name.c_str(), method_name.c_str(),
        &in_signature, ignored.out());
  }

  YVariantPtr parameters(parse_parameters(*argc, *argv, have_signature ? &in_signature : nullptr));
  if (!parameters) return false;

  int timeout = opt_call_timeout;
  if (timeout > 0) timeout = timeout > INT_MAX / 1000 ? INT_MAX : timeout * 1000;

  YErrorHolder error;
  YVariantPtr result = YVariantPtr::adopt(y_dbus_connection_call_sync(
      c.get(), opt_call_dest, opt_call_object_path, interface_name.c_str(), method_name.c_str(),
      parameters.get(), nullptr, Y_DBUS_CALL_FLAGS_NONE, timeout, error.out()));
  if (!result) {
    y_printerr(_("Error: %s\n"), error->message);
    if (have_signature) {
      std::string joined;
      for (const auto &t : in_signature) joined += y_variant_type_string(t.get());
      y_printerr("(According to introspection data, you need to pass '%s')\n", joined.c_str());
    }
    return false;
  }
  std::string text = y_variant_print_string(result.get(), true);
  y_print("%s\n", text.c_str());
  return true;
}
