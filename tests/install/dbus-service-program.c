/* A D-Bus service on the installed yio-2.0 alone, in strict C99.
 *
 *   dbus-service-program serve        owns org.example.Counter on the session
 *                                     bus and exports /org/example/Counter
 *   dbus-service-program own NAME     asks for NAME without queueing, says
 *                                     whether it got it, and ends
 *   dbus-service-program watch NAME   says when NAME appears and vanishes;
 *                                     ends when it has vanished after
 *                                     appearing
 *
 * Each event is one line on standard output, flushed at once, so the test
 * can wait for it. */
#include <yio/yio.h>
#include <ylem.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Plays one of three roles on the session bus, chosen by main, with callbacks driven by a single
   main loop. In the serve role it registers an object, listens for that object's signal on a
   second connection, then asks for the name; getting the name triggers calls to its own object,
   whose replies come back through the loop. State lives in a struct on the stack of the function
   that runs the loop, and callbacks get it as their data pointer. Most callbacks report through
   say, and the loop ends on Quit, on losing the name, or when a short-lived role has its answer. */
#define NAME "org.example.Counter"
#define PATH "/org/example/Counter"
#define IFACE "org.example.Counter"

/* The handlers below lean on these declarations: Add reads two int32 children and Echo one string
   without looking at their types first, so signatures here and code there must change together.
   WrongReply is declared to return a string, while its handler answers with an int32. */
static const char counter_xml[] =
    "<node>"
    "  <interface name='org.example.Counter'>"
    "    <method name='Add'>"
    "      <arg name='a' type='i' direction='in'/>"
    "      <arg name='b' type='i' direction='in'/>"
    "      <arg name='sum' type='i' direction='out'/>"
    "    </method>"
    "    <method name='Echo'>"
    "      <arg name='text' type='s' direction='in'/>"
    "      <arg name='length' type='u' direction='out'/>"
    "    </method>"
    "    <method name='Increment'/>"
    "    <method name='Refuse'/>"
    "    <method name='WrongReply'><arg type='s' direction='out'/></method>"
    "    <method name='Quit'/>"
    "    <signal name='Changed'><arg name='count' type='i'/></signal>"
    "    <property name='Count' type='i' access='readwrite'/>"
    "    <property name='Label' type='s' access='read'/>"
    "    <property name='Secret' type='s' access='write'/>"
    "    <annotation name='org.example.Note' value='a &amp; b'/>"
    "  </interface>"
    "  <node name='child'/>"
    "</node>";

/* Zeroed before use, so a NULL peer tells on_acquired that it runs for "own" and not for "serve".
   The ids are kept so that Quit can undo each registration. */
typedef struct {
  YMainLoop *loop;
  YDBusConnection *bus;  /* the shared session bus, which owns the name */
  YDBusConnection *peer; /* a second connection that listens to our signal */
  yuint registration;
  yuint subscription;
  yuint owner;
  yuint self_watch;
  int count;
} Service;

/* Takes two strings at most; a NULL b prints as nothing, but a must be a real string. A format
   with a single %s is fine, because C ignores surplus arguments. The flush makes the line visible
   to a waiting reader at once. */
static void say(const char *format, const char *a, const char *b) {
  printf(format, a, b ? b : "");
  fflush(stdout);
}

/* Broadcasts the current count, since the destination is NULL, and waits until it is written out.
   The flush is tried only if emitting worked, so error is set by just one of the two calls. */
static void emit_changed(Service *s) {
  YError *error = NULL;
  YVariant *count = y_variant_new_int32(s->count);
  if (!y_dbus_connection_emit_signal(s->bus, NULL, PATH, IFACE, "Changed",
                                     y_variant_new_tuple(&count, 1), &error) ||
      !y_dbus_connection_flush_sync(s->bus, &error)) {
    say("emit failed: %s\n", error->message, NULL);
    y_error_free(error);
  }
}

/* Answers each invocation exactly once, on every path. The last branch serves Quit and would also
   take any name not listed above it. */
static void on_method_call(YDBusConnection *connection, const char *sender, const char *path,
                           const char *interface_name, const char *method, YVariant *parameters,
                           YDBusMethodInvocation *invocation, ypointer data) {
  Service *s = data;
  (void)connection;
  (void)path;
  (void)interface_name;
  if (!sender || strcmp(sender, y_dbus_method_invocation_get_sender(invocation)) != 0 ||
      parameters != y_dbus_method_invocation_get_parameters(invocation)) {
    y_dbus_method_invocation_return_dbus_error(invocation, "org.example.Error.Confused",
                                               "the invocation does not match the call");
    return;
  }
  if (strcmp(method, "Add") == 0) {
    YVariant *a = y_variant_get_child_value(parameters, 0);
    YVariant *b = y_variant_get_child_value(parameters, 1);
    /* The sum is computed before the operands are released. A call with 2 and 3 answers (5). */
    YVariant *sum = y_variant_new_int32(y_variant_get_int32(a) + y_variant_get_int32(b));
    y_variant_unref(a);
    y_variant_unref(b);
    y_dbus_method_invocation_return_value(invocation, y_variant_new_tuple(&sum, 1));
  } else if (strcmp(method, "Echo") == 0) {
    YVariant *text = y_variant_get_child_value(parameters, 0);
    /* Counts bytes, not characters: a two-byte UTF-8 letter such as "é" gives 2. The string
       belongs to the variant, so it is measured before the unref. */
    YVariant *length = y_variant_new_uint32((yuint32)strlen(y_variant_get_string(text, NULL)));
    y_variant_unref(text);
    y_dbus_method_invocation_return_value(invocation, y_variant_new_tuple(&length, 1));
  } else if (strcmp(method, "Increment") == 0) {
    s->count++;
    /* The signal is flushed before the reply is handed over, so it leaves ahead of the answer. */
    emit_changed(s);
    y_dbus_method_invocation_return_value(invocation, NULL);
  } else if (strcmp(method, "Refuse") == 0) {
    y_dbus_method_invocation_return_dbus_error(invocation, "org.example.Error.Refused",
                                               "not today");
  } else if (strcmp(method, "WrongReply") == 0) {
    YVariant *n = y_variant_new_int32(1);
    y_dbus_method_invocation_return_value(invocation, y_variant_new_tuple(&n, 1));
  } else {
    /* Answers first, while the object is still registered, then takes down the object, the
       subscription, the watch and the name. Quitting the loop lets serve carry on after
       y_main_loop_run and release the connections. */
    y_dbus_method_invocation_return_value(invocation, NULL);
    y_dbus_connection_unregister_object(s->bus, s->registration);
    y_dbus_connection_signal_unsubscribe(s->peer, s->subscription);
    y_bus_unwatch_name(s->self_watch);
    y_bus_unown_name(s->owner);
    y_main_loop_quit(s->loop);
  }
}

/* Returns a new value for Count or Label. Any other property gives NULL with an access error set. */
static YVariant *on_get_property(YDBusConnection *connection, const char *sender, const char *path,
                                 const char *interface_name, const char *property, YError **error,
                                 ypointer data) {
  Service *s = data;
  (void)connection;
  (void)sender;
  (void)path;
  (void)interface_name;
  if (strcmp(property, "Count") == 0) return y_variant_new_int32(s->count);
  if (strcmp(property, "Label") == 0) return y_variant_new_string("counter");
  y_set_error(error, Y_DBUS_ERROR, Y_DBUS_ERROR_ACCESS_DENIED, "no reading %s", property);
  return NULL;
}

static yboolean on_set_property(YDBusConnection *connection, const char *sender, const char *path,
                                const char *interface_name, const char *property, YVariant *value,
                                YError **error, ypointer data) {
  Service *s = data;
  (void)connection;
  (void)sender;
  (void)path;
  (void)interface_name;
  /* The name is tested first, so a string value such as the one for Secret is not read as an
     int32. Zero is accepted; -1 leaves the count as it was and sends no signal. An accepted write
     signals even if the number stays the same. */
  if (strcmp(property, "Count") == 0 && y_variant_get_int32(value) >= 0) {
    s->count = y_variant_get_int32(value);
    emit_changed(s);
    return TRUE;
  }
  y_set_error(error, Y_DBUS_ERROR, Y_DBUS_ERROR_INVALID_ARGS, "%s cannot be negative", property);
  return FALSE;
}

static void on_changed(YDBusConnection *connection, const char *sender, const char *path,
                       const char *interface_name, const char *signal, YVariant *parameters,
                       ypointer data) {
  char *text = y_variant_print(parameters, FALSE);
  (void)connection;
  (void)sender;
  (void)path;
  (void)interface_name;
  (void)data;
  say("signal %s %s\n", signal, text);
  y_free(text);
}

/* The data pointer is a label naming the call. A NULL reply means failure, and only then is error
   read. Neither is released here; only the printed text is. */
static void on_async_reply(YDBusConnection *connection, YVariant *reply, const YError *error,
                           ypointer data) {
  (void)connection;
  if (reply) {
    char *text = y_variant_print(reply, FALSE);
    say("async %s: %s\n", (const char *)data, text);
    y_free(text);
  } else {
    say("async %s failed: %s\n", (const char *)data,
        error->domain == Y_DBUS_ERROR ? error->message : "not a D-Bus error");
  }
}

static void on_closed(YDBusConnection *connection, yboolean remote_peer_vanished, ypointer data) {
  (void)connection;
  (void)data;
  say("closed%s%s\n", remote_peer_vanished ? " by the peer" : "", NULL);
}

/* Shared by "serve" and "own". For "own" there is no peer, so printing the line and ending the
   loop is all it does. For "serve" it checks ownership with the bus and then starts three calls,
   whose results reach on_async_reply later. */
static void on_acquired(YDBusConnection *connection, const char *name, ypointer data) {
  Service *s = data;
  YError *error = NULL;
  YVariant *args[2];
  YVariant *reply;
  say("acquired %s%s\n", name, NULL);
  if (!s->peer) {
    y_main_loop_quit(s->loop);
    return;
  }
  /* The bus says so too, asked synchronously on the other connection. */
  args[0] = y_variant_new_string(name);
  /* Blocks until the bus answers. The reply must have type (b), and -1 selects the default
     timeout. */
  reply = y_dbus_connection_call_sync(s->peer, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "NameHasOwner",
                                      y_variant_new_tuple(args, 1), Y_VARIANT_TYPE("(b)"),
                                      Y_DBUS_CALL_FLAGS_NONE, -1, &error);
  if (reply) {
    YVariant *has = y_variant_get_child_value(reply, 0);
    say("has owner %s%s\n", y_variant_get_boolean(has) ? "true" : "false", NULL);
    y_variant_unref(has);
    y_variant_unref(reply);
  } else {
    say("NameHasOwner failed: %s%s\n", error->message, NULL);
    y_error_free(error);
  }
  /* Our own object, through the main loop: a good call and a hostile one. */
  args[0] = y_variant_new_int32(2);
  /* The slots can be reused at once, because the earlier tuple took over the value they held. */
  args[1] = y_variant_new_int32(3);
  /* Asynchronous, because the object is served by the same loop that is running this callback. */
  y_dbus_connection_call(connection, NAME, PATH, IFACE, "Add", y_variant_new_tuple(args, 2),
                         Y_VARIANT_TYPE("(i)"), Y_DBUS_CALL_FLAGS_NONE, -1, on_async_reply,
                         (ypointer) "Add");
  args[0] = y_variant_new_string("two");
  /* One string where Add declares two integers. No reply type is demanded. */
  y_dbus_connection_call(connection, NAME, PATH, IFACE, "Add", y_variant_new_tuple(args, 1), NULL,
                         Y_DBUS_CALL_FLAGS_NONE, -1, on_async_reply, (ypointer) "Add(s)");
  /* An object path has to start with a slash, so this call cannot succeed; the outcome is again
     reported through the callback. */
  y_dbus_connection_call(connection, NAME, "not a path", IFACE, "Add", NULL, NULL,
                         Y_DBUS_CALL_FLAGS_NONE, -1, on_async_reply, (ypointer) "bad path");
}

/* Ends the loop in both roles. For "own" this is the answer when the name is already taken, since
   that role asks not to be queued. */
static void on_lost(YDBusConnection *connection, const char *name, ypointer data) {
  Service *s = data;
  say("lost %s%s\n", name, connection ? "" : " (no bus)");
  y_main_loop_quit(s->loop);
}

typedef struct {
  YMainLoop *loop;
  int appearances;
} Watch;

/* Unique names start with a colon and differ from run to run, so a fixed text is printed in their
   place to keep the output predictable. */
static void on_appeared(YDBusConnection *connection, const char *name, const char *owner,
                        ypointer data) {
  Watch *w = data;
  (void)connection;
  w->appearances++;
  say("appeared %s %s\n", name, owner[0] == ':' ? "(unique name)" : owner);
}

/* A name that nobody owns at the start is reported as vanished with appearances at 0, and the loop
   goes on waiting. After one appearance the next loss ends it. Without a connection nothing can
   appear, so it ends at once. */
static void on_vanished(YDBusConnection *connection, const char *name, ypointer data) {
  Watch *w = data;
  say("vanished %s%s\n", name, connection ? "" : " (no bus)");
  if (w->appearances > 0 || !connection) y_main_loop_quit(w->loop);
}

/* Prints only when the new owner is this very connection; another owner of the name passes
   silently. */
static void on_self_appeared(YDBusConnection *connection, const char *name, const char *owner,
                             ypointer data) {
  (void)data;
  if (strcmp(owner, y_dbus_connection_get_unique_name(connection)) == 0)
    say("watching %s%s\n", name, NULL);
}

/* Returns 1 if setup fails and 0 once the loop has ended. The callbacks hold a pointer to the
   local s, which stays valid because the loop runs inside this function. */
static int serve(YMainLoop *loop) {
  YDBusInterfaceVTable vtable = {on_method_call, on_get_property, on_set_property, {NULL}};
  Service s;
  YError *error = NULL;
  YDBusNodeInfo *node = y_dbus_node_info_new_for_xml(counter_xml, &error);
  YDBusNodeInfo *kept;
  const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
  memset(&s, 0, sizeof s);
  s.loop = loop;
  if (!node) {
    say("bad XML: %s%s\n", error->message, NULL);
    return 1;
  }
  s.bus = y_bus_get_sync(Y_BUS_TYPE_SESSION, &error);
  /* Opened by address to get a connection separate from the shared one. It is tried only with a
     working bus and an address, so the single check below covers all three failures; error is
     still NULL only when the address is missing. */
  s.peer = s.bus && address ? y_dbus_connection_new_for_address_sync(
                                  address,
                                  Y_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      Y_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION,
                                  &error)
                            : NULL;
  if (!s.peer) {
    say("no bus: %s%s\n", error ? error->message : "no address", NULL);
    return 1;
  }
  y_signal_connect(s.peer, "closed", Y_CALLBACK(on_closed), NULL);
  /* The object is registered before the name is requested, so whoever sees the name appear finds
     the object in place. */
  s.registration = y_dbus_connection_register_object(
      s.bus, PATH, y_dbus_node_info_lookup_interface(node, IFACE), &vtable, &s, NULL, &error);
  /* A second registration of the same interface at the same path is refused. */
  kept = y_dbus_node_info_ref(node);
  /* Success here means the first call gave an id and the second gave 0 with an error set. If the
     second one were accepted, error would be NULL and the message would read "registered twice". */
  if (!s.registration ||
      y_dbus_connection_register_object(s.bus, PATH, y_dbus_node_info_lookup_interface(kept, IFACE),
                                        &vtable, &s, NULL, &error) != 0) {
    say("register failed: %s%s\n", error ? error->message : "registered twice", NULL);
    return 1;
  }
  say("refused twice: %s%s\n", error->message, NULL);
  y_clear_error(&error);
  /* Both references go before the loop starts, so nothing in this function keeps the parsed
     description alive while calls are served. */
  y_dbus_node_info_unref(kept);
  y_dbus_node_info_unref(node);

  s.subscription = y_dbus_connection_signal_subscribe(
      s.peer, NULL, IFACE, "Changed", PATH, NULL, Y_DBUS_SIGNAL_FLAGS_NONE, on_changed, NULL, NULL);
  /* Set up before the name is requested, so that gaining it is seen as a change. */
  s.self_watch = y_bus_watch_name_on_connection(s.bus, NAME, Y_BUS_NAME_WATCHER_FLAGS_NONE,
                                                on_self_appeared, NULL, NULL, NULL);
  s.owner = y_bus_own_name(Y_BUS_TYPE_SESSION, NAME, Y_BUS_NAME_OWNER_FLAGS_NONE, on_acquired,
                           on_lost, &s, NULL);
  y_main_loop_run(loop);
  say("stopped, closed: %s%s\n", y_dbus_connection_is_closed(s.bus) ? "yes" : "no", NULL);
  y_object_unref(s.peer);
  y_object_unref(s.bus);
  return 0;
}

/* Unknown arguments give status 2. Both "own" and "watch" return 0 once their loop ends, whatever
   they saw, so the outcome is in the printed lines and not in the status. */
int main(int argc, char **argv) {
  YMainLoop *loop = y_main_loop_new(NULL, FALSE);
  int status = 2;
  if (argc == 2 && strcmp(argv[1], "serve") == 0) {
    status = serve(loop);
  } else if (argc == 3 && strcmp(argv[1], "own") == 0) {
    Service s;
    YError *error = NULL;
    memset(&s, 0, sizeof s);
    s.loop = loop;
    s.bus = y_bus_get_sync(Y_BUS_TYPE_SESSION, &error);
    if (!s.bus) return 1;
    s.owner = y_bus_own_name_on_connection(s.bus, argv[2], Y_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                           on_acquired, on_lost, &s, NULL);
    y_main_loop_run(loop);
    /* The name is given up while the connection it was requested on is still held. */
    y_bus_unown_name(s.owner);
    y_object_unref(s.bus);
    status = 0;
  } else if (argc == 3 && strcmp(argv[1], "watch") == 0) {
    Watch w = {NULL, 0};
    yuint id;
    w.loop = loop;
    id = y_bus_watch_name(Y_BUS_TYPE_SESSION, argv[2], Y_BUS_NAME_WATCHER_FLAGS_NONE, on_appeared,
                          on_vanished, &w, NULL);
    y_main_loop_run(loop);
    y_bus_unwatch_name(id);
    status = 0;
  }
  y_main_loop_unref(loop);
  return status;
}
