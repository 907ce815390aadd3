// A method call handed to an exported object's handler, answered once:
// the reply is checked against the method's declared out-arguments.
#include <yio/ydbus.h>

#include <systemd/sd-bus.h>

#include "yio/sd-bus-loader.h"

#include <string>

#include "yio/dbus-connection-private.h"
#include "yio/dbus-export.h"
#include "yio/dbus-introspection.h"
#include "ylem/log.h"
#include "ylem/variant.h"

// Carries one incoming method call until it is answered. new_invocation gathers the message, the
// interface description and the arguments, the getters lend them out, and either return function
// sends the answer and deletes the object. The record holds references to the connection, the
// message and the interface, so a handler may answer after it has returned. Once a return function
// has been given a valid invocation, neither the pointer nor anything the getters lent may be
// used.
struct _YDBusMethodInvocation {
  YDBusConnectionPtr connection;
  sd_bus_message *call;
  YDBusInterfaceInfo *interface;
  const YDBusMethodInfo *method;  // one of interface's
  YVariantPtr parameters;

  ~_YDBusMethodInvocation() {
    y__sd_bus_message_unref(call);
    y_dbus_interface_info_unref(interface);
  }
};

// The method pointer gets no reference of its own: it points into the interface description, whose
// reference keeps it valid.
YDBusMethodInvocation *ylem_dbus::new_invocation(YDBusConnection *connection, sd_bus_message *call,
                                                 YDBusInterfaceInfo *interface,
                                                 const YDBusMethodInfo *method,
                                                 YVariant *parameters) {
  return new YDBusMethodInvocation{
      YDBusConnectionPtr(static_cast<YDBusConnection *>(y_object_ref(connection))),
      y__sd_bus_message_ref(call), y_dbus_interface_info_ref(interface), method,
      YVariantPtr(parameters)};
}

const char *y_dbus_method_invocation_get_sender(YDBusMethodInvocation *invocation) {
  y_return_val_if_fail(invocation != nullptr, nullptr);
  return y__sd_bus_message_get_sender(invocation->call);
}

YVariant *y_dbus_method_invocation_get_parameters(YDBusMethodInvocation *invocation) {
  y_return_val_if_fail(invocation != nullptr, nullptr);
  return invocation->parameters.get();
}

void y_dbus_method_invocation_return_value(YDBusMethodInvocation *invocation,
                                           YVariant *parameters) {
  YVariantPtr reply(parameters);
  y_return_if_fail(invocation != nullptr);
  // Both sides are compared as tuple types. One declared out-argument "s" gives "(s)", so a reply
  // of type "(i)" is refused and the caller gets an error in place of the value. A null reply
  // counts as "()", which fits a method without out-arguments.
  std::string declared = "(" + ylem_dbus::signature_of(invocation->method->out_args) + ")";
  const char *given = reply ? y_variant_get_type_string(reply.get()) : "()";
  if (declared != given) {
    y_warning("Reply of type '%s' to %s.%s, declared '%s'", given, invocation->interface->name,
              invocation->method->name, declared.c_str());
    ylem_dbus::reply_error(invocation->call, "org.freedesktop.DBus.Error.Failed",
                           "The method's reply has the wrong type");
  } else {
    ylem_dbus::reply(invocation->connection.get(), invocation->call, reply.get());
  }
  delete invocation;
}

void y_dbus_method_invocation_return_dbus_error(YDBusMethodInvocation *invocation,
                                                const char *error_name, const char *error_message) {
  y_return_if_fail(invocation != nullptr);
  ylem_dbus::reply_error(invocation->call, error_name, error_message);
  delete invocation;
}
