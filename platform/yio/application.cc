// YApplication as an object: its properties, its signals with their class
// handlers, the actions it keeps as a YActionMap, and the use count that
// holds it running. Registration and the loop are in application-run.cc.

#include <cstddef>

#include "application-private.h"
#include "dbus-names.h"

// Keeps all of an application's data in one heap-allocated ApplicationState, which the property
// code, the hold and release pair, the signal emitters and the action map all reach through
// application_state(). Instance init makes it, the construct-only properties then fill in the id
// and flags, dispose drops the actions, and finalize deletes it. No timing is done here: a changed
// use count, or a changed timeout while a countdown runs, is passed to
// application_update_inactivity(). The emitters use signal ids stored by class init, which has run
// by the time an instance exists.
typedef struct {
  ApplicationState *state;
} YApplicationPrivate;

// PROP_0 takes the value zero and is never installed, so the real properties are numbered from 1.
enum { PROP_0, PROP_APPLICATION_ID, PROP_FLAGS, PROP_INACTIVITY_TIMEOUT, PROP_IS_REGISTERED };
enum { SIGNAL_STARTUP, SIGNAL_ACTIVATE, SIGNAL_OPEN, SIGNAL_SHUTDOWN, N_SIGNALS };

static yuint signals[N_SIGNALS];
static YParamSpec *is_registered_pspec;

static void application_action_map_init(YActionMapInterface *iface);

Y_DEFINE_TYPE_WITH_CODE(YApplication, y_application, Y_TYPE_OBJECT,
                        Y_ADD_PRIVATE(YApplication)
                            Y_IMPLEMENT_INTERFACE(y_action_map_get_type(),
                                                  application_action_map_init));

// Gives the shared record itself, not a copy, so a write through the reference is seen by later
// callers. It is valid from instance init until application_finalize() deletes the state.
ApplicationState &application_state(YApplication *application) {
  auto *priv = static_cast<YApplicationPrivate *>(y_application_get_instance_private(application));
  return *priv->state;
}

static void y_application_init(YApplication *self) {
  auto *priv = static_cast<YApplicationPrivate *>(y_application_get_instance_private(self));
  // The private block is raw memory from the type system, which runs no C++ constructors, so the
  // state is made with new. It must exist before the construct-only properties are set, because
  // application_set_property() writes into it.
  priv->state = new ApplicationState;
}

// Dispose can run more than once on an object. Clearing the map after the unrefs means a second
// pass finds nothing to release, and a lookup made after dispose just finds no action.
static void application_dispose(YObject *object) {
  ApplicationState &state = application_state(Y_APPLICATION(object));
  for (auto &[name, action] : state.actions) y_object_unref(action);
  state.actions.clear();
  YObjectClass *parent = Y_OBJECT_CLASS(y_application_parent_class);
  if (parent->dispose) parent->dispose(object);
}

static void application_finalize(YObject *object) {
  // The state is deleted here and not in dispose, because the object can still be called between
  // the two. From this line on application_state() must not be used.
  delete &application_state(Y_APPLICATION(object));
  Y_OBJECT_CLASS(y_application_parent_class)->finalize(object);
}

static void application_set_property(YObject *object, yuint id, const YValue *value, YParamSpec *) {
  YApplication *application = Y_APPLICATION(object);
  ApplicationState &state = application_state(application);
  switch (id) {
    case PROP_APPLICATION_ID: {
      // Null is accepted and stored as an empty id, which reads back as null. A name that is not
      // valid for the bus only logs a warning and leaves the id as it was.
      const char *text = y_value_get_string(value);
      if (text && !y_dbus_is_name(text))
        y_return_if_fail_warning("Ylem-YIO", "y_application_new",
                                 "y_dbus_is_name (application_id)");
      else
        state.id = text ? text : "";
      break;
    }
    case PROP_FLAGS: state.flags = YApplicationFlags(y_value_get_uint(value)); break;
    case PROP_INACTIVITY_TIMEOUT:
      // Going through the public setter gives a property write the same effects as a direct call:
      // a running countdown restarts and the change is notified.
      y_application_set_inactivity_timeout(application, y_value_get_uint(value));
      break;
  }
}

static void application_get_property(YObject *object, yuint id, YValue *value, YParamSpec *) {
  ApplicationState &state = application_state(Y_APPLICATION(object));
  switch (id) {
    case PROP_APPLICATION_ID:
      y_value_set_string(value, state.id.empty() ? nullptr : state.id.c_str());
      break;
    case PROP_FLAGS: y_value_set_uint(value, state.flags); break;
    case PROP_INACTIVITY_TIMEOUT: y_value_set_uint(value, state.inactivity_timeout); break;
    case PROP_IS_REGISTERED: y_value_set_boolean(value, state.registered); break;
  }
}

// The "open" signal's marshaller: (instance, char **uris, yint n_uris, data).
static void marshal_open(YClosure *closure, YValue *, yuint, const YValue *param_values, ypointer,
                         ypointer marshal_data) {
  typedef void (*OpenFunc)(ypointer, ypointer, yint, ypointer);
  ypointer instance = y_value_peek_pointer(param_values + 0);
  // A handler connected as swapped gets its user data first and the instance last; otherwise the
  // order is the other way round.
  ypointer data1 = Y_CCLOSURE_SWAP_DATA(closure) ? closure->data : instance;
  ypointer data2 = Y_CCLOSURE_SWAP_DATA(closure) ? instance : closure->data;
  // For the class handler the function to call arrives in marshal_data. Handlers connected to an
  // instance leave it null and carry their function in the closure.
  auto callback = reinterpret_cast<OpenFunc>(
      marshal_data ? marshal_data : reinterpret_cast<YCClosure *>(closure)->callback);
  callback(data1, y_value_get_pointer(param_values + 1), y_value_get_int(param_values + 2), data2);
}

// The offset tells the signal system which slot of the class structure holds the default handler,
// so a subclass overrides it by filling that slot. With RUN_LAST it runs after handlers connected
// the normal way.
static yuint new_plain_signal(const char *name, std::size_t class_offset) {
  return y_signal_new(name, y_application_get_type(), Y_SIGNAL_RUN_LAST, yuint(class_offset),
                      nullptr, nullptr, y_cclosure_marshal_VOID__VOID, Y_TYPE_NONE, 0);
}

static void y_application_class_init(YApplicationClass *klass) {
  YObjectClass *object_class = Y_OBJECT_CLASS(klass);
  object_class->dispose = application_dispose;
  object_class->finalize = application_finalize;
  object_class->set_property = application_set_property;
  object_class->get_property = application_get_property;
  const auto construct_only = YParamFlags(Y_PARAM_READWRITE | Y_PARAM_CONSTRUCT_ONLY);
  y_object_class_install_property(
      object_class, PROP_APPLICATION_ID,
      y_param_spec_string("application-id", "Application id",
                          "The name the application owns on the bus", nullptr, construct_only));
  y_object_class_install_property(
      object_class, PROP_FLAGS,
      y_param_spec_uint("flags", "Flags", "YApplicationFlags", 0, 0xffffffffu, 0, construct_only));
  // With explicit notify, setting the property does not itself announce a change. The setter does
  // that, and only when the value differs.
  y_object_class_install_property(
      object_class, PROP_INACTIVITY_TIMEOUT,
      y_param_spec_uint("inactivity-timeout", "Inactivity timeout",
                        "Milliseconds to wait for a request while nothing is held", 0, 0xffffffffu,
                        0, YParamFlags(Y_PARAM_READWRITE | Y_PARAM_EXPLICIT_NOTIFY)));
  is_registered_pspec =
      y_param_spec_boolean("is-registered", "Is registered",
                           "Whether the application is on the bus", FALSE, Y_PARAM_READABLE);
  y_object_class_install_property(object_class, PROP_IS_REGISTERED, is_registered_pspec);

  signals[SIGNAL_STARTUP] = new_plain_signal("startup", offsetof(YApplicationClass, startup));
  signals[SIGNAL_ACTIVATE] = new_plain_signal("activate", offsetof(YApplicationClass, activate));
  signals[SIGNAL_SHUTDOWN] = new_plain_signal("shutdown", offsetof(YApplicationClass, shutdown));
  signals[SIGNAL_OPEN] = y_signal_new("open", y_application_get_type(), Y_SIGNAL_RUN_LAST,
                                      offsetof(YApplicationClass, open), nullptr, nullptr,
                                      marshal_open, Y_TYPE_NONE, 2, Y_TYPE_POINTER, Y_TYPE_INT);
}

void application_emit_startup(YApplication *application) {
  ApplicationState &state = application_state(application);
  // The flag is set before the emission, so a startup handler that leads back here returns at once
  // instead of emitting again.
  if (state.started) return;
  state.started = true;
  y_signal_emit(application, signals[SIGNAL_STARTUP], 0);
}

void application_emit_activate(YApplication *application) {
  y_signal_emit(application, signals[SIGNAL_ACTIVATE], 0);
}

// Lends the handlers pointers into uris, so the array and its strings are good only during the
// emission. The closing null is not counted: two URIs give three array entries and a count of 2.
void application_emit_open(YApplication *application, const std::vector<std::string> &uris) {
  std::vector<char *> list;
  for (const std::string &uri : uris) list.push_back(const_cast<char *>(uri.c_str()));
  list.push_back(nullptr);
  y_signal_emit(application, signals[SIGNAL_OPEN], 0, list.data(), yint(uris.size()));
}

void application_emit_shutdown(YApplication *application) {
  y_signal_emit(application, signals[SIGNAL_SHUTDOWN], 0);
}

void application_notify_registered(YApplication *application) {
  y_object_notify_by_pspec(Y_OBJECT(application), is_registered_pspec);
}

YApplication *y_application_new(const char *application_id, YApplicationFlags flags) {
  y_return_val_if_fail(application_id != nullptr && y_dbus_is_name(application_id), nullptr);
  // The property values travel as variable arguments, so flags is cast to the unsigned type that
  // its property reads.
  return static_cast<YApplication *>(y_object_new(y_application_get_type(), "application-id",
                                                  application_id, "flags", yuint(flags), nullptr));
}

const char *y_application_get_application_id(YApplication *application) {
  y_return_val_if_fail(Y_IS_APPLICATION(application), nullptr);
  ApplicationState &state = application_state(application);
  return state.id.empty() ? nullptr : state.id.c_str();
}

// Each hold must be paired with one y_application_release(), as holds are counted and not merged.
void y_application_hold(YApplication *application) {
  y_return_if_fail(Y_IS_APPLICATION(application));
  application_state(application).use_count++;
  application_update_inactivity(application);
}

void y_application_release(YApplication *application) {
  y_return_if_fail(Y_IS_APPLICATION(application));
  ApplicationState &state = application_state(application);
  // A release without a matching hold stops here, which keeps the count from passing below zero.
  y_return_if_fail(state.use_count > 0);
  state.use_count--;
  application_update_inactivity(application);
}

void y_application_set_inactivity_timeout(YApplication *application, yuint inactivity_timeout_ms) {
  y_return_if_fail(Y_IS_APPLICATION(application));
  ApplicationState &state = application_state(application);
  // Setting the value already in force neither restarts a countdown nor notifies.
  if (state.inactivity_timeout == inactivity_timeout_ms) return;
  state.inactivity_timeout = inactivity_timeout_ms;
  // A countdown already running starts again with the new length.
  if (state.inactivity_source) {
    y_source_remove(state.inactivity_source);
    // The id is zeroed before the update, so that application_update_inactivity() does not take
    // the removed source for a live one.
    state.inactivity_source = 0;
    application_update_inactivity(application);
  }
  y_object_notify(Y_OBJECT(application), "inactivity-timeout");
}

void y_application_quit(YApplication *application) {
  y_return_if_fail(Y_IS_APPLICATION(application));
  ApplicationState &state = application_state(application);
  // The request is recorded even when there is no loop yet, so a quit that comes early is not
  // lost.
  state.quit_requested = true;
  if (state.loop) y_main_loop_quit(state.loop);
}

YDBusConnection *y_application_get_dbus_connection(YApplication *application) {
  y_return_val_if_fail(Y_IS_APPLICATION(application), nullptr);
  // The caller gets no reference of its own and must take one to keep the connection.
  return application_state(application).bus;
}

// ---- YActionMap ----

static YAction *application_lookup_action(YActionMap *map, const char *name) {
  ApplicationState &state = application_state(Y_APPLICATION(map));
  auto found = state.actions.find(name);
  return found == state.actions.end() ? nullptr : found->second;
}

static void application_add_action(YActionMap *map, YAction *action) {
  ApplicationState &state = application_state(Y_APPLICATION(map));
  // A new name gets a null slot here. The new action is referenced before the old one is released,
  // so adding the same action again cannot destroy it in between.
  YAction *&slot = state.actions[y_action_get_name(action)];
  y_object_ref(action);
  if (slot) y_object_unref(slot);
  slot = action;
}

static void application_remove_action(YActionMap *map, const char *name) {
  ApplicationState &state = application_state(Y_APPLICATION(map));
  auto found = state.actions.find(name);
  if (found == state.actions.end()) return;
  // The entry is erased before the unref, because dropping the last reference may run code that
  // looks at the map again.
  YAction *action = found->second;
  state.actions.erase(found);
  y_object_unref(action);
}

static void application_action_map_init(YActionMapInterface *iface) {
  iface->lookup_action = application_lookup_action;
  iface->add_action = application_add_action;
  iface->remove_action = application_remove_action;
}
