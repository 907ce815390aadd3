// Exported objects: the interfaces registered on a connection, the answers
// to method calls addressed to them, and the replies that handlers send.
#pragma once

#include <yio/ydbus.h>

#include <string>

typedef struct sd_bus_message sd_bus_message;

namespace ylem_dbus {

// One interface exported at one path; it holds a reference to the record
// and calls user_data_free when it goes.
struct Registration {
  std::string path;
  YDBusInterfaceInfo *info;
  YDBusInterfaceVTable vtable;
  ypointer user_data;
  YDestroyNotify user_data_free;
  ~Registration();
};

// Answers a method call when it is addressed to an exported object or to a
// node on the way to one, and returns true; false leaves it to sd-bus
// (unknown objects, org.freedesktop.DBus.Peer).
bool dispatch(YDBusConnection *connection, sd_bus_message *call);
// Whether interface_name is exported at path.
bool is_exported(YDBusConnection *connection, const char *path, const char *interface_name);

// A method return carrying tuple (null: no arguments; sunk when floating),
// unless the caller asked for no reply.
void reply(YDBusConnection *connection, sd_bus_message *call, YVariant *tuple);
// An error reply; a name that is not a valid error name is sent as
// org.freedesktop.DBus.Error.Failed.
void reply_error(sd_bus_message *call, const char *name, const char *message);
void reply_yerror(sd_bus_message *call, const YError *error);

// An invocation of method, one of interface's (a reference is taken), for
// a handler.
YDBusMethodInvocation *new_invocation(YDBusConnection *connection, sd_bus_message *call,
                                      YDBusInterfaceInfo *interface, const YDBusMethodInfo *method,
                                      YVariant *parameters);

}  // namespace ylem_dbus
