// The D-Bus error domain: errors a peer or the bus replied with, and
// failures of the connection itself.
#pragma once

#include <ylem/yerror.h>

YQuark y_dbus_error_quark();
#define Y_DBUS_ERROR (y_dbus_error_quark())

enum YDBusError {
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
  Y_DBUS_ERROR_INVALID_SIGNATURE,
};

// For an error a peer replied with, its D-Bus error name (a new string, free
// it), else null. The message of such an error is
// "YDBus.Error:NAME: TEXT".
char *y_dbus_error_get_remote_error(const YError *error);
