/* D-Bus (included by yio/yio.h): connections to a message bus or a peer,
 * calls and signals, owning and watching bus names, and objects exported
 * from introspection XML with a table of handlers.
 *
 *   YDBusNodeInfo *node = y_dbus_node_info_new_for_xml (xml, &error);
 *   YDBusConnection *bus = y_bus_get_sync (Y_BUS_TYPE_SESSION, &error);
 *   y_dbus_connection_register_object (bus, "/org/example/Counter",
 *       y_dbus_node_info_lookup_interface (node, "org.example.Counter"),
 *       &vtable, counter, NULL, &error);
 *   y_bus_own_name_on_connection (bus, "org.example.Counter",
 *       Y_BUS_NAME_OWNER_FLAGS_NONE, on_acquired, on_lost, NULL, NULL);
 *   y_main_loop_run (loop);
 *
 * Every callback (replies of asynchronous calls, signals, method calls,
 * name changes) comes from the default main context, to which each
 * connection is attached.
 *
 * On a registered object the connection itself answers
 * org.freedesktop.DBus.Introspectable (the registered interfaces and the
 * child nodes on the way to other objects), org.freedesktop.DBus.Properties
 * (Get, Set and GetAll through the handlers, checked against the declared
 * properties) and org.freedesktop.DBus.Peer. A method call whose arguments
 * do not have the declared types is answered with
 * org.freedesktop.DBus.Error.InvalidArgs and never reaches the handler.
 *
 * A connection is a YObject (y_object_ref / y_object_unref). When the other
 * side goes away it emits "closed" once, with the handler
 *   void handler (YDBusConnection *connection, yboolean remote_peer_vanished,
 *                 ypointer user_data);
 * after the name watches on it have reported their names as vanished. */
#ifndef YIO_YDBUS_H
#define YIO_YDBUS_H

#include <ylem-object.h>
#include <ylem/yerror.h>
#include <ylem/ytypes.h>
#include <ylem/yvariant.h>

Y_BEGIN_DECLS

typedef struct _YDBusConnection YDBusConnection;

typedef enum { Y_BUS_TYPE_NONE = 0, Y_BUS_TYPE_SYSTEM = 1, Y_BUS_TYPE_SESSION = 2 } YBusType;

typedef enum {
  Y_DBUS_CONNECTION_FLAGS_NONE = 0,
  Y_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT = 1 << 0,
  /* Register with the bus at the address (Hello) and get a unique name. */
  Y_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION = 1 << 3
} YDBusConnectionFlags;

typedef enum {
  Y_DBUS_CALL_FLAGS_NONE = 0,
  /* Do not let the bus start the destination's service. */
  Y_DBUS_CALL_FLAGS_NO_AUTO_START = 1 << 0
} YDBusCallFlags;

typedef enum { Y_DBUS_SIGNAL_FLAGS_NONE = 0 } YDBusSignalFlags;

/* A timeout that never expires; -1 (and any value <= 0) is the default of
 * 25 seconds. */
#define Y_DBUS_TIMEOUT_INFINITE 0x7fffffff

/* Errors of D-Bus calls: a peer's error reply is in this domain with the
 * code of its name (Y_DBUS_ERROR_FAILED for a name not listed here) and the
 * message "YDBus.Error:NAME: TEXT". A handler's error of this domain is
 * sent as the name of its code. */
typedef enum {
  Y_DBUS_ERROR_FAILED = 0,
  Y_DBUS_ERROR_NO_MEMORY,
  Y_DBUS_ERROR_SERVICE_UNKNOWN,
  Y_DBUS_ERROR_NAME_HAS_NO_OWNER,
  Y_DBUS_ERROR_NO_REPLY,
  Y_DBUS_ERROR_IO_ERROR,
  Y_DBUS_ERROR_BAD_ADDRESS,
  Y_DBUS_ERROR_NOT_SUPPORTED,
  Y_DBUS_ERROR_LIMITS_EXCEEDED,
  Y_DBUS_ERROR_ACCESS_DENIED,
  Y_DBUS_ERROR_AUTH_FAILED,
  Y_DBUS_ERROR_NO_SERVER,
  Y_DBUS_ERROR_TIMEOUT,
  Y_DBUS_ERROR_NO_NETWORK,
  Y_DBUS_ERROR_ADDRESS_IN_USE,
  Y_DBUS_ERROR_DISCONNECTED,
  Y_DBUS_ERROR_INVALID_ARGS,
  Y_DBUS_ERROR_FILE_NOT_FOUND,
  Y_DBUS_ERROR_FILE_EXISTS,
  Y_DBUS_ERROR_UNKNOWN_METHOD,
  Y_DBUS_ERROR_TIMED_OUT,
  Y_DBUS_ERROR_UNKNOWN_OBJECT,
  Y_DBUS_ERROR_UNKNOWN_INTERFACE,
  Y_DBUS_ERROR_UNKNOWN_PROPERTY,
  Y_DBUS_ERROR_PROPERTY_READ_ONLY,
  Y_DBUS_ERROR_INVALID_SIGNATURE
} YDBusError;

/** The error domain of D-Bus errors (Y_DBUS_ERROR). */
YQuark y_dbus_error_quark(void);
#define Y_DBUS_ERROR (y_dbus_error_quark())

/* --- Connections --- */

/** The bus of that kind: the session bus at $DBUS_SESSION_BUS_ADDRESS (else
 * $XDG_RUNTIME_DIR/bus), the system bus at $DBUS_SYSTEM_BUS_ADDRESS (else the
 * standard socket); one shared connection per kind while it is referenced.
 * NULL with an error when it cannot be reached. (transfer full) */
YDBusConnection *y_bus_get_sync(YBusType bus_type, YError **error);

/** A connection to address, authenticated as a client; registered with a
 * bus (and given a unique name) only with
 * Y_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION. NULL with an error on
 * failure, also when the peer does not answer within 25 seconds.
 * (transfer full) */
YDBusConnection *y_dbus_connection_new_for_address_sync(const char *address,
                                                        YDBusConnectionFlags flags, YError **error);

/** The unique name the bus gave the connection, or NULL without bus
 * registration. (transfer none) */
const char *y_dbus_connection_get_unique_name(YDBusConnection *connection);

/** TRUE once the connection is closed. */
yboolean y_dbus_connection_is_closed(YDBusConnection *connection);

/** Calls a method and waits for its reply. parameters is a tuple (sunk when
 * floating) or NULL for none; reply_type NULL accepts any reply, else a
 * reply of another type is an error. The reply tuple, or NULL and an error.
 * (transfer full) */
YVariant *y_dbus_connection_call_sync(YDBusConnection *connection, const char *bus_name,
                                      const char *object_path, const char *interface_name,
                                      const char *method_name, YVariant *parameters,
                                      const YVariantType *reply_type, YDBusCallFlags flags,
                                      int timeout_msec, YError **error);

/* The outcome of an asynchronous call: the reply tuple, or NULL and the
 * error; both belong to the call and last until the callback returns
 * (y_variant_ref the reply to keep it). */
typedef void (*YDBusCallCallback)(YDBusConnection *connection, YVariant *reply, const YError *error,
                                  ypointer user_data);

/** Sends a method call and returns at once; callback (may be NULL) gets the
 * reply or the error from the main loop, exactly once, also when the
 * arguments are refused or the connection closes. Arguments as for
 * y_dbus_connection_call_sync. */
void y_dbus_connection_call(YDBusConnection *connection, const char *bus_name,
                            const char *object_path, const char *interface_name,
                            const char *method_name, YVariant *parameters,
                            const YVariantType *reply_type, YDBusCallFlags flags, int timeout_msec,
                            YDBusCallCallback callback, ypointer user_data);

/** Queues a signal to destination_bus_name or to everyone who listens
 * (NULL). parameters as for calls. FALSE and an error on failure. */
yboolean y_dbus_connection_emit_signal(YDBusConnection *connection,
                                       const char *destination_bus_name, const char *object_path,
                                       const char *interface_name, const char *signal_name,
                                       YVariant *parameters, YError **error);

/** Returns once every queued message is written; FALSE and an error when
 * the connection fails. */
yboolean y_dbus_connection_flush_sync(YDBusConnection *connection, YError **error);

typedef void (*YDBusSignalCallback)(YDBusConnection *connection, const char *sender_name,
                                    const char *object_path, const char *interface_name,
                                    const char *signal_name, YVariant *parameters,
                                    ypointer user_data);

/** Subscribes to the signals that match every non-NULL field (arg0: the
 * first argument, when it is a string). Returns the subscription id, never
 * 0; user_data_free is called when the subscription ends. */
yuint y_dbus_connection_signal_subscribe(YDBusConnection *connection, const char *sender,
                                         const char *interface_name, const char *member,
                                         const char *object_path, const char *arg0,
                                         YDBusSignalFlags flags, YDBusSignalCallback callback,
                                         ypointer user_data, YDestroyNotify user_data_free);

/** Ends a subscription. */
void y_dbus_connection_signal_unsubscribe(YDBusConnection *connection, yuint subscription_id);

/* --- Bus names --- */

typedef enum {
  Y_BUS_NAME_OWNER_FLAGS_NONE = 0,
  /* Let another connection that asks to replace us take the name. */
  Y_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT = 1 << 0,
  /* Take the name from an owner that allows replacement. */
  Y_BUS_NAME_OWNER_FLAGS_REPLACE = 1 << 1,
  /* Give up at once when the name is taken, instead of waiting in line. */
  Y_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE = 1 << 2
} YBusNameOwnerFlags;

/* Called when the name is ours, and when it is lost or cannot be had
 * (connection NULL when the bus could not be reached). */
typedef void (*YBusNameAcquiredCallback)(YDBusConnection *connection, const char *name,
                                         ypointer user_data);
typedef void (*YBusNameLostCallback)(YDBusConnection *connection, const char *name,
                                     ypointer user_data);

/** Asks the bus of bus_type for name; the callbacks come from the main loop,
 * alternately, acquired first when the name is had. Returns the owner id,
 * never 0; user_data_free is called when it is unowned. */
yuint y_bus_own_name(YBusType bus_type, const char *name, YBusNameOwnerFlags flags,
                     YBusNameAcquiredCallback name_acquired_handler,
                     YBusNameLostCallback name_lost_handler, ypointer user_data,
                     YDestroyNotify user_data_free);

/** The same on a connection to a bus. */
yuint y_bus_own_name_on_connection(YDBusConnection *connection, const char *name,
                                   YBusNameOwnerFlags flags,
                                   YBusNameAcquiredCallback name_acquired_handler,
                                   YBusNameLostCallback name_lost_handler, ypointer user_data,
                                   YDestroyNotify user_data_free);

/** Releases the name (when it was had) and stops the callbacks. */
void y_bus_unown_name(yuint owner_id);

typedef enum {
  Y_BUS_NAME_WATCHER_FLAGS_NONE = 0,
  /* Ask the bus to start the service that provides the name. */
  Y_BUS_NAME_WATCHER_FLAGS_AUTO_START = 1 << 0
} YBusNameWatcherFlags;

typedef void (*YBusNameAppearedCallback)(YDBusConnection *connection, const char *name,
                                         const char *name_owner, ypointer user_data);
typedef void (*YBusNameVanishedCallback)(YDBusConnection *connection, const char *name,
                                         ypointer user_data);

/** Watches name on the bus of bus_type: appeared (with the owner's unique
 * name) and vanished alternate, from the main loop; a bus that cannot be
 * reached reports the name vanished once, with a NULL connection. Returns
 * the watch id, never 0; user_data_free is called when the watch ends. */
yuint y_bus_watch_name(YBusType bus_type, const char *name, YBusNameWatcherFlags flags,
                       YBusNameAppearedCallback name_appeared_handler,
                       YBusNameVanishedCallback name_vanished_handler, ypointer user_data,
                       YDestroyNotify user_data_free);

/** The same on a connection; a name that is not valid and a connection
 * without a bus report the name vanished once, and it vanishes when the
 * connection closes. */
yuint y_bus_watch_name_on_connection(YDBusConnection *connection, const char *name,
                                     YBusNameWatcherFlags flags,
                                     YBusNameAppearedCallback name_appeared_handler,
                                     YBusNameVanishedCallback name_vanished_handler,
                                     ypointer user_data, YDestroyNotify user_data_free);

/** Ends a watch. */
void y_bus_unwatch_name(yuint watcher_id);

/* --- Introspection records --- */

/* Records parsed from introspection XML, reference-counted; every list is
 * NULL (no entries) or a NULL-terminated array. */
typedef struct _YDBusAnnotationInfo YDBusAnnotationInfo;
struct _YDBusAnnotationInfo {
  int ref_count;
  char *key;
  char *value;
  YDBusAnnotationInfo **annotations;
};

typedef struct _YDBusArgInfo {
  int ref_count;
  char *name; /* NULL: argument names are optional */
  char *signature;
  YDBusAnnotationInfo **annotations;
} YDBusArgInfo;

typedef struct _YDBusMethodInfo {
  int ref_count;
  char *name;
  YDBusArgInfo **in_args;
  YDBusArgInfo **out_args;
  YDBusAnnotationInfo **annotations;
} YDBusMethodInfo;

typedef struct _YDBusSignalInfo {
  int ref_count;
  char *name;
  YDBusArgInfo **args;
  YDBusAnnotationInfo **annotations;
} YDBusSignalInfo;

typedef enum {
  Y_DBUS_PROPERTY_INFO_FLAGS_NONE = 0,
  Y_DBUS_PROPERTY_INFO_FLAGS_READABLE = 1 << 0,
  Y_DBUS_PROPERTY_INFO_FLAGS_WRITABLE = 1 << 1
} YDBusPropertyInfoFlags;

typedef struct _YDBusPropertyInfo {
  int ref_count;
  char *name;
  char *signature;
  YDBusPropertyInfoFlags flags;
  YDBusAnnotationInfo **annotations;
} YDBusPropertyInfo;

typedef struct _YDBusInterfaceInfo {
  int ref_count;
  char *name;
  YDBusMethodInfo **methods;
  YDBusSignalInfo **signals;
  YDBusPropertyInfo **properties;
  YDBusAnnotationInfo **annotations;
} YDBusInterfaceInfo;

typedef struct _YDBusNodeInfo YDBusNodeInfo;
struct _YDBusNodeInfo {
  int ref_count;
  char *path; /* the node's name attribute, or NULL */
  YDBusInterfaceInfo **interfaces;
  YDBusNodeInfo **nodes;
  YDBusAnnotationInfo **annotations;
};

/** Parses introspection XML; NULL and an error when it is malformed or not
 * of this format. (transfer full) */
YDBusNodeInfo *y_dbus_node_info_new_for_xml(const char *xml_data, YError **error);

/** The node's interface named name, or NULL. (transfer none) */
YDBusInterfaceInfo *y_dbus_node_info_lookup_interface(YDBusNodeInfo *info, const char *name);

/** Adds a reference to info and returns it. (transfer full) */
YDBusNodeInfo *y_dbus_node_info_ref(YDBusNodeInfo *info);

/** Drops a reference; the last one frees the record and those below it. */
void y_dbus_node_info_unref(YDBusNodeInfo *info);

/* --- Exported objects --- */

/* One method call to an exported object, to be answered exactly once with
 * y_dbus_method_invocation_return_value or _return_dbus_error, which free
 * it. */
typedef struct _YDBusMethodInvocation YDBusMethodInvocation;

/* A method call whose arguments have the declared types (parameters). */
typedef void (*YDBusInterfaceMethodCallFunc)(YDBusConnection *connection, const char *sender,
                                             const char *object_path, const char *interface_name,
                                             const char *method_name, YVariant *parameters,
                                             YDBusMethodInvocation *invocation, ypointer user_data);
/* A property's value (of the declared type; a floating one is sunk), or
 * NULL and an error. */
typedef YVariant *(*YDBusInterfaceGetPropertyFunc)(YDBusConnection *connection, const char *sender,
                                                   const char *object_path,
                                                   const char *interface_name,
                                                   const char *property_name, YError **error,
                                                   ypointer user_data);
/* Sets a writable property to value (of the declared type); FALSE and an
 * error to refuse. */
typedef yboolean (*YDBusInterfaceSetPropertyFunc)(YDBusConnection *connection, const char *sender,
                                                  const char *object_path,
                                                  const char *interface_name,
                                                  const char *property_name, YVariant *value,
                                                  YError **error, ypointer user_data);

/* The handlers of one exported interface; a NULL one answers with an
 * error. */
typedef struct {
  YDBusInterfaceMethodCallFunc method_call;
  YDBusInterfaceGetPropertyFunc get_property;
  YDBusInterfaceSetPropertyFunc set_property;
  ypointer padding[8];
} YDBusInterfaceVTable;

/** Exports interface_info at object_path with the handlers of vtable
 * (copied). Returns the registration id, or 0 and an error when the path is
 * not valid or the interface is already exported there. user_data_free is
 * called when the registration ends. */
yuint y_dbus_connection_register_object(YDBusConnection *connection, const char *object_path,
                                        YDBusInterfaceInfo *interface_info,
                                        const YDBusInterfaceVTable *vtable, ypointer user_data,
                                        YDestroyNotify user_data_free, YError **error);

/** Ends a registration; FALSE when there is none with that id. */
yboolean y_dbus_connection_unregister_object(YDBusConnection *connection, yuint registration_id);

/** The caller's unique name, or NULL on a connection without a bus.
 * (transfer none) */
const char *y_dbus_method_invocation_get_sender(YDBusMethodInvocation *invocation);

/** The call's arguments, a tuple. (transfer none) */
YVariant *y_dbus_method_invocation_get_parameters(YDBusMethodInvocation *invocation);

/** Replies with parameters (a tuple of the declared out-arguments, sunk when
 * floating, or NULL for none) and frees the invocation. A reply of another
 * type is not sent: the caller gets an error and a warning is logged. */
void y_dbus_method_invocation_return_value(YDBusMethodInvocation *invocation, YVariant *parameters);

/** Replies with the D-Bus error error_name ("org.example.Error.Busy") and
 * error_message, and frees the invocation. */
void y_dbus_method_invocation_return_dbus_error(YDBusMethodInvocation *invocation,
                                                const char *error_name, const char *error_message);

Y_END_DECLS

#endif
