// The D-Bus error domain (declared in <yio/ydbus.h>): errors a peer or the
// bus replied with, and failures of the connection itself.
#pragma once

#include <yio/ydbus.h>
#include <ylem/yerror.h>

// For an error a peer replied with, its D-Bus error name (a new string, free
// it), else null. The message of such an error is
// "YDBus.Error:NAME: TEXT".
char *y_dbus_error_get_remote_error(const YError *error);
