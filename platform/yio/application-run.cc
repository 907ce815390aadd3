// YApplication on the session bus: the first instance owns the id and
// answers org.freedesktop.Application; a later one hands its request over;
// run keeps the loop going while something holds the application or a
// request may still come (the inactivity timeout).

#include <cstdlib>
#include <optional>

#include "application-private.h"
#include "file-uri.h"
#include "ylem/i18n.h"

namespace {

constexpr const char *kInterface = "org.freedesktop.Application";
constexpr const char *kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
// How long an application that the bus started waits for more requests,
// unless it chose its own timeout.
constexpr yuint kServiceInactivityTimeoutMs = 10000;

constexpr const char *kIntrospection =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<method name='Open'><arg type='as' name='uris' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<method name='ActivateAction'><arg type='s' name='action_name' direction='in'/>"
    "<arg type='av' name='parameter' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface></node>";

YDBusInterfaceInfo *application_interface_info() {
  static YDBusNodeInfo *node = y_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return y_dbus_node_info_lookup_interface(node, kInterface);
}

// DESKTOP_STARTUP_ID as a request's platform data gives it, for as long as
// the request is handled; the earlier value comes back afterwards.
class StartupIdScope {
 public:
  explicit StartupIdScope(YVariant *platform_data) {
    // A value of another type than a string is no startup id.
    YVariant *id = y_variant_lookup_value(platform_data, "desktop-startup-id", Y_VARIANT_TYPE("s"));
    if (!id) return;
    if (const char *old = getenv("DESKTOP_STARTUP_ID")) previous_ = old;
    setenv("DESKTOP_STARTUP_ID", y_variant_get_string(id, nullptr), 1);
    y_variant_unref(id);
    active_ = true;
  }
  ~StartupIdScope() {
    if (!active_) return;
    if (previous_)
      setenv("DESKTOP_STARTUP_ID", previous_->c_str(), 1);
    else
      unsetenv("DESKTOP_STARTUP_ID");
  }
  StartupIdScope(const StartupIdScope &) = delete;
  StartupIdScope &operator=(const StartupIdScope &) = delete;

 private:
  bool active_ = false;
  std::optional<std::string> previous_;
};

// Why ActivateAction cannot run the action, or empty when it can.
std::string refuse_action(YAction *action, const char *name, YVariant *parameters) {
  std::string quoted = std::string("'") + name + "'";
  if (!action) return "The application has no action " + quoted;
  if (!y_action_get_enabled(action)) return "The action " + quoted + " is disabled";
  const YVariantType *expected = y_action_get_parameter_type(action);
  ysize given = y_variant_n_children(parameters);
  if (!expected) return given == 0 ? "" : "The action " + quoted + " takes no parameter";
  char *type = y_variant_type_dup_string(expected);
  std::string wanted = "The action " + quoted + " takes one parameter of type '" + type + "'";
  y_free(type);
  if (given != 1) return wanted;
  YVariant *boxed = y_variant_get_child_value(parameters, 0);
  YVariant *value = y_variant_get_variant(boxed);
  bool fits = y_variant_is_of_type(value, expected);
  y_variant_unref(value);
  y_variant_unref(boxed);
  return fits ? "" : wanted;
}

void activate_action(YApplication *application, YVariant *parameters,
                     YDBusMethodInvocation *invocation) {
  const char *name = nullptr;
  YVariant *args = nullptr;
  y_variant_get(parameters, "(&s@av@a{sv})", &name, &args, nullptr);
  YAction *action = y_action_map_lookup_action(Y_ACTION_MAP(application), name);
  std::string refusal = refuse_action(action, name, args);
  if (!refusal.empty()) {
    y_variant_unref(args);
    y_dbus_method_invocation_return_dbus_error(invocation, kInvalidArgs, refusal.c_str());
    return;
  }
  YVariant *parameter = nullptr;
  if (y_variant_n_children(args) == 1) {
    YVariant *boxed = y_variant_get_child_value(args, 0);
    parameter = y_variant_get_variant(boxed);
    y_variant_unref(boxed);
  }
  y_variant_unref(args);
  // The reply goes first: an action may end the application.
  y_object_ref(action);
  y_dbus_method_invocation_return_value(invocation, nullptr);
  y_action_activate(action, parameter);
  y_object_unref(action);
  if (parameter) y_variant_unref(parameter);
}

void answer_request(YApplication *application, const std::string &method, YVariant *parameters,
                    YDBusMethodInvocation *invocation) {
  ApplicationState &state = application_state(application);
  y_object_ref(application);
  state.requests_running++;
  application_update_inactivity(application);
  application_emit_startup(application);
  YVariant *platform_data =
      y_variant_get_child_value(parameters, y_variant_n_children(parameters) - 1);
  {
    StartupIdScope startup_id(platform_data);
    if (method == "Activate") {
      y_dbus_method_invocation_return_value(invocation, nullptr);
      application_emit_activate(application);
    } else if (method == "Open" && !(state.flags & Y_APPLICATION_FLAGS_HANDLES_OPEN)) {
      y_dbus_method_invocation_return_dbus_error(invocation,
                                                 "org.freedesktop.DBus.Error.NotSupported",
                                                 "The application does not open files");
    } else if (method == "Open") {
      const char **uris = nullptr;
      y_variant_get(parameters, "(^a&s@a{sv})", &uris, nullptr);
      std::vector<std::string> list;
      for (const char **uri = uris; uri && *uri; uri++) list.emplace_back(*uri);
      y_free(uris);
      y_dbus_method_invocation_return_value(invocation, nullptr);
      application_emit_open(application, list);
    } else {
      activate_action(application, parameters, invocation);
    }
  }
  y_variant_unref(platform_data);
  state.requests_running--;
  application_update_inactivity(application);
  y_object_unref(application);
}

void handle_method(YDBusConnection *, const char *, const char *, const char *,
                   const char *method_name, YVariant *parameters, YDBusMethodInvocation *invocation,
                   ypointer user_data) {
  auto *application = static_cast<YApplication *>(user_data);
  ApplicationState &state = application_state(application);
  // The bus may hand over a request (the one that made it start us) before
  // the answer to our claim on the name has been read.
  if (!state.registered) {
    state.pending_calls.push_back({method_name, y_variant_ref(parameters), invocation});
    return;
  }
  answer_request(application, method_name, parameters, invocation);
}

// Answers the requests that came while registering: as the application
// when it is the primary instance, else with an error.
void answer_pending_calls(YApplication *application, bool primary) {
  ApplicationState &state = application_state(application);
  std::vector<ApplicationState::PendingCall> calls;
  calls.swap(state.pending_calls);
  for (const auto &call : calls) {
    if (primary)
      answer_request(application, call.method, call.parameters, call.invocation);
    else
      y_dbus_method_invocation_return_dbus_error(call.invocation,
                                                 "org.freedesktop.DBus.Error.Failed",
                                                 "The application runs in another process");
    y_variant_unref(call.parameters);
  }
}

YVariant *platform_data_from_environment() {
  YVariantBuilder *builder = y_variant_builder_new(Y_VARIANT_TYPE("a{sv}"));
  if (const char *id = getenv("DESKTOP_STARTUP_ID"))
    y_variant_builder_add(builder, "{sv}", "desktop-startup-id", y_variant_new_string(id));
  YVariant *data = y_variant_builder_end(builder);
  y_variant_builder_unref(builder);
  return data;
}

// The command line's files as URIs, for "open".
std::vector<std::string> uris_of(int argc, char **argv) {
  std::vector<std::string> uris;
  for (int i = 1; i < argc && argv; i++) {
    YFile *file = y_file_new_for_commandline_arg(argv[i]);
    char *uri = y_file_get_uri(file);
    uris.emplace_back(uri);
    y_free(uri);
    y_object_unref(file);
  }
  return uris;
}

// Hands the request to the instance that owns the id; the exit status.
int forward_request(ApplicationState &state, const std::vector<std::string> &uris) {
  YVariant *platform_data = platform_data_from_environment();
  YVariant *args;
  const char *method = uris.empty() ? "Activate" : "Open";
  if (uris.empty()) {
    args = y_variant_new_tuple(&platform_data, 1);
  } else {
    std::vector<const char *> list;
    for (const std::string &uri : uris) list.push_back(uri.c_str());
    YVariant *children[] = {y_variant_new_strv(list.data(), yssize(list.size())), platform_data};
    args = y_variant_new_tuple(children, 2);
  }
  YError *error = nullptr;
  YVariant *reply = y_dbus_connection_call_sync(
      state.bus, state.id.c_str(), application_path_for_id(state.id).c_str(), kInterface, method,
      args, Y_VARIANT_TYPE("()"), Y_DBUS_CALL_FLAGS_NONE, -1, &error);
  if (!reply) {
    y_warning(_("The running instance of %s refused the request: %s"), state.id.c_str(),
              error->message);
    y_error_free(error);
    return 1;
  }
  y_variant_unref(reply);
  return 0;
}

enum class NameOutcome { kPending, kOwned, kLost };

void on_name_acquired(YDBusConnection *, const char *, ypointer data) {
  *static_cast<NameOutcome *>(data) = NameOutcome::kOwned;
}

void on_name_lost(YDBusConnection *, const char *, ypointer data) {
  *static_cast<NameOutcome *>(data) = NameOutcome::kLost;
}

const YDBusInterfaceVTable application_vtable = {handle_method, nullptr, nullptr, {}};

enum class Registration { kPrimary, kRemote, kFailed };

// Exports the interface and asks for the id; kRemote when another instance
// has it (the export is then taken back).
Registration become_primary(YApplication *application, ApplicationState &state) {
  YError *error = nullptr;
  state.registration = y_dbus_connection_register_object(
      state.bus, application_path_for_id(state.id).c_str(), application_interface_info(),
      &application_vtable, application, nullptr, &error);
  if (!state.registration) {
    y_warning(_("Cannot register %s on the session bus: %s"), state.id.c_str(), error->message);
    y_error_free(error);
    return Registration::kFailed;
  }
  if (state.flags & Y_APPLICATION_FLAGS_NON_UNIQUE) return Registration::kPrimary;
  // The outcome outlives this call: the lost handler may still come later.
  auto *outcome = new NameOutcome(NameOutcome::kPending);
  state.owner = y_bus_own_name_on_connection(
      state.bus, state.id.c_str(), Y_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
      on_name_lost, outcome, [](ypointer data) { delete static_cast<NameOutcome *>(data); });
  while (*outcome == NameOutcome::kPending) y_main_context_iteration(nullptr, TRUE);
  if (*outcome == NameOutcome::kOwned) return Registration::kPrimary;
  y_bus_unown_name(state.owner);
  state.owner = 0;
  y_dbus_connection_unregister_object(state.bus, state.registration);
  state.registration = 0;
  return Registration::kRemote;
}

void leave_bus(ApplicationState &state) {
  if (!state.bus) return;
  if (state.registration) y_dbus_connection_unregister_object(state.bus, state.registration);
  if (state.owner) y_bus_unown_name(state.owner);
  state.registration = state.owner = 0;
  y_dbus_connection_flush_sync(state.bus, nullptr);
  y_object_unref(state.bus);
  state.bus = nullptr;
}

yboolean on_inactive(ypointer data) {
  ApplicationState &state = application_state(static_cast<YApplication *>(data));
  state.inactivity_source = 0;
  if (state.loop) y_main_loop_quit(state.loop);
  return Y_SOURCE_REMOVE;
}

}  // namespace

std::string application_path_for_id(const std::string &id) {
  std::string path = "/" + id;
  for (char &c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

void application_update_inactivity(YApplication *application) {
  ApplicationState &state = application_state(application);
  bool idle = state.use_count == 0 && state.requests_running == 0;
  if (state.inactivity_source && !idle) {
    y_source_remove(state.inactivity_source);
    state.inactivity_source = 0;
  }
  if (!idle || state.inactivity_source || !state.loop) return;
  yuint timeout = state.inactivity_timeout;
  if (timeout == 0 && state.is_service) timeout = kServiceInactivityTimeoutMs;
  state.inactivity_source = y_timeout_add(timeout, on_inactive, application);
}

int y_application_run(YApplication *application, int argc, char **argv) {
  y_return_val_if_fail(Y_IS_APPLICATION(application), 1);
  y_return_val_if_fail(argc == 0 || argv != nullptr, 1);
  ApplicationState &state = application_state(application);
  y_return_val_if_fail(!state.loop, 1);
  y_return_val_if_fail(!state.id.empty(), 1);
  state.quit_requested = false;
  std::vector<std::string> uris;
  if (state.flags & Y_APPLICATION_FLAGS_HANDLES_OPEN) uris = uris_of(argc, argv);
  // The bus says so when it started us; our own children must not think so.
  state.is_service = getenv("DBUS_STARTER_BUS_TYPE") != nullptr;
  unsetenv("DBUS_STARTER_BUS_TYPE");
  unsetenv("DBUS_STARTER_ADDRESS");

  y_object_ref(application);
  YError *error = nullptr;
  state.bus = y_bus_get_sync(Y_BUS_TYPE_SESSION, &error);
  if (!state.bus) {
    y_warning(_("Cannot register %s on the session bus: %s"), state.id.c_str(), error->message);
    y_error_free(error);
    y_object_unref(application);
    return 1;
  }
  Registration registration = become_primary(application, state);
  if (registration != Registration::kPrimary) {
    answer_pending_calls(application, false);
    int status = registration == Registration::kRemote ? forward_request(state, uris) : 1;
    leave_bus(state);
    y_object_unref(application);
    return status;
  }
  state.registered = true;
  application_notify_registered(application);
  application_emit_startup(application);

  state.loop = y_main_loop_new(nullptr, FALSE);
  answer_pending_calls(application, true);
  if (!state.is_service) {
    state.requests_running++;
    if (uris.empty())
      application_emit_activate(application);
    else
      application_emit_open(application, uris);
    state.requests_running--;
  }
  application_update_inactivity(application);
  if (!state.quit_requested) y_main_loop_run(state.loop);
  if (state.inactivity_source) y_source_remove(state.inactivity_source);
  state.inactivity_source = 0;
  y_main_loop_unref(state.loop);
  state.loop = nullptr;

  application_emit_shutdown(application);
  leave_bus(state);
  state.registered = false;
  application_notify_registered(application);
  y_object_unref(application);
  return 0;
}
