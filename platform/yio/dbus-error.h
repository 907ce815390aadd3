// The D-Bus error domain (declared in <yio/ydbus.h>): errors a peer or the
// bus replied with, and failures of the connection itself.
#pragma once

#include <yio/ydbus.h>
#include <ylem/yerror.h>

#include <string>

// For an error a peer replied with, its D-Bus error name (a new string, free
// it), else null. The message of such an error is
// "YDBus.Error:NAME: TEXT".
char *y_dbus_error_get_remote_error(const YError *error);

// The D-Bus error name to answer with for error: a peer's error keeps its
// name, one of this domain the name of its code, anything else is
// org.freedesktop.DBus.Error.Failed. The text is the message without the
// remote prefix.
namespace ylem_dbus {
std::string error_name_for(const YError *error);
std::string error_text_for(const YError *error);
}  // namespace ylem_dbus
