// Connections to a D-Bus message bus or to a peer, on sd-bus. Calls are
// synchronous; signal subscriptions and name watches deliver their
// callbacks from the default main context, to which every connection is
// attached. A connection is an object: release it with y_object_unref.
//
// When the other side goes away the connection emits "closed" (handler:
// void (*)(YDBusConnection *, yboolean remote_peer_vanished, void *user_data),
// connected with y_signal_connect) once, after the name watches on it have
// reported their names as vanished.
#pragma once

#include <ylem/yerror.h>
#include <ylem/ytypes.h>

#include "yio/dbus-error.h"
#include "ylem/ptr.h"
#include "ylem/variant.h"
#include "yobject/object.h"

class YDBusConnection;

// Owns one reference to a connection.
using YDBusConnectionPtr = YPtr<YDBusConnection, y_object_release<YDBusConnection>>;

enum YBusType {
  Y_BUS_TYPE_NONE = 0,
  Y_BUS_TYPE_SYSTEM = 1,
  Y_BUS_TYPE_SESSION = 2,
};

enum YDBusConnectionFlags {
  Y_DBUS_CONNECTION_FLAGS_NONE = 0,
  Y_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT = 1 << 0,
  // Register with the bus at the address (Hello) and get a unique name.
  Y_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION = 1 << 3,
};

enum YDBusCallFlags {
  Y_DBUS_CALL_FLAGS_NONE = 0,
  Y_DBUS_CALL_FLAGS_NO_AUTO_START = 1 << 0,
};

enum YDBusSignalFlags {
  Y_DBUS_SIGNAL_FLAGS_NONE = 0,
};

// The bus of that kind: the session bus at $DBUS_SESSION_BUS_ADDRESS (else
// $XDG_RUNTIME_DIR/bus), the system bus at $DBUS_SYSTEM_BUS_ADDRESS (else the
// standard socket). One shared connection per kind while it is referenced.
YDBusConnection *y_bus_get_sync(YBusType bus_type, YError **error);

// A connection to address, authenticated as a client; a peer that does not
// complete the authentication within 25 seconds gives Y_IO_ERROR_TIMED_OUT. Without
// Y_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION it does not register with a
// bus and has no unique name.
YDBusConnection *y_dbus_connection_new_for_address_sync(const char *address,
                                                        YDBusConnectionFlags flags, YError **error);

// The unique name the bus gave us, or null without bus registration.
const char *y_dbus_connection_get_unique_name(YDBusConnection *connection);
yboolean y_dbus_connection_is_closed(YDBusConnection *connection);

// Calls a method and waits for its reply. parameters is a tuple (sunk when
// floating) or null for none; reply_type null accepts any reply, else a
// reply of another type is an error. timeout_msec: milliseconds; -1 (and any
// value <= 0) is the default of 25 seconds, Y_DBUS_TIMEOUT_INFINITE none.
// Returns the reply tuple (a full reference) or null and an error.
#define Y_DBUS_TIMEOUT_INFINITE 0x7fffffff
YVariant *y_dbus_connection_call_sync(YDBusConnection *connection, const char *bus_name,
                                      const char *object_path, const char *interface_name,
                                      const char *method_name, YVariant *parameters,
                                      const YVariantType *reply_type, YDBusCallFlags flags,
                                      int timeout_msec, YError **error);

// Queues a signal to destination_bus_name (a unique name) or to everyone
// who listens (null). parameters as for calls.
yboolean y_dbus_connection_emit_signal(YDBusConnection *connection,
                                       const char *destination_bus_name, const char *object_path,
                                       const char *interface_name, const char *signal_name,
                                       YVariant *parameters, YError **error);

// Returns once every queued message is written.
yboolean y_dbus_connection_flush_sync(YDBusConnection *connection, YError **error);

typedef void (*YDBusSignalCallback)(YDBusConnection *connection, const char *sender_name,
                                    const char *object_path, const char *interface_name,
                                    const char *signal_name, YVariant *parameters,
                                    ypointer user_data);
// Subscribes to signals matching every given (non-null) field; arg0 matches
// the first argument when it is a string. sender is a unique name (signals
// carry their sender's unique name); it is not checked on a connection
// without a bus, where every signal comes from the peer. Returns the subscription id (never
// 0); the callback runs from the main loop. user_data_free is called when
// the subscription ends.
yuint y_dbus_connection_signal_subscribe(YDBusConnection *connection, const char *sender,
                                         const char *interface_name, const char *member,
                                         const char *object_path, const char *arg0,
                                         YDBusSignalFlags flags, YDBusSignalCallback callback,
                                         ypointer user_data, YDestroyNotify user_data_free);
void y_dbus_connection_signal_unsubscribe(YDBusConnection *connection, yuint subscription_id);
