// D-Bus error names and our error codes in both directions, so that a
// remote error keeps its name and text across the client.
#include "yio/dbus-error.h"

#include "yio/dbus-connection-private.h"

#include <systemd/sd-bus.h>

#include "yio/sd-bus-loader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ylem/error.h"

namespace {

// Translates errors between D-Bus names and YDBusError codes in both directions. A failure from
// sd-bus enters through y_dbus_error_set_from_sd_bus, which puts the remote name into the message
// behind this prefix; when a call is answered, error_name_for and error_text_for take that message
// apart again. The name travels only in the message text, so the format written there and the
// parsing must change together.
constexpr const char kRemotePrefix[] = "YDBus.Error:";

struct NamedCode {
  const char *name;
  YDBusError code;
};

// Searched by name for incoming errors and by code for outgoing ones; the first match wins. The
// first row doubles as the fallback name in error_name_for, so it has to stay the Failed one.
constexpr NamedCode kCodes[] = {
    {"org.freedesktop.DBus.Error.Failed", Y_DBUS_ERROR_FAILED},
    {"org.freedesktop.DBus.Error.NoMemory", Y_DBUS_ERROR_NO_MEMORY},
    {"org.freedesktop.DBus.Error.ServiceUnknown", Y_DBUS_ERROR_SERVICE_UNKNOWN},
    {"org.freedesktop.DBus.Error.NameHasNoOwner", Y_DBUS_ERROR_NAME_HAS_NO_OWNER},
    {"org.freedesktop.DBus.Error.NoReply", Y_DBUS_ERROR_NO_REPLY},
    {"org.freedesktop.DBus.Error.IOError", Y_DBUS_ERROR_IO_ERROR},
    {"org.freedesktop.DBus.Error.BadAddress", Y_DBUS_ERROR_BAD_ADDRESS},
    {"org.freedesktop.DBus.Error.NotSupported", Y_DBUS_ERROR_NOT_SUPPORTED},
    {"org.freedesktop.DBus.Error.LimitsExceeded", Y_DBUS_ERROR_LIMITS_EXCEEDED},
    {"org.freedesktop.DBus.Error.AccessDenied", Y_DBUS_ERROR_ACCESS_DENIED},
    {"org.freedesktop.DBus.Error.AuthFailed", Y_DBUS_ERROR_AUTH_FAILED},
    {"org.freedesktop.DBus.Error.NoServer", Y_DBUS_ERROR_NO_SERVER},
    {"org.freedesktop.DBus.Error.Timeout", Y_DBUS_ERROR_TIMEOUT},
    {"org.freedesktop.DBus.Error.NoNetwork", Y_DBUS_ERROR_NO_NETWORK},
    {"org.freedesktop.DBus.Error.AddressInUse", Y_DBUS_ERROR_ADDRESS_IN_USE},
    {"org.freedesktop.DBus.Error.Disconnected", Y_DBUS_ERROR_DISCONNECTED},
    {"org.freedesktop.DBus.Error.InvalidArgs", Y_DBUS_ERROR_INVALID_ARGS},
    {"org.freedesktop.DBus.Error.FileNotFound", Y_DBUS_ERROR_FILE_NOT_FOUND},
    {"org.freedesktop.DBus.Error.FileExists", Y_DBUS_ERROR_FILE_EXISTS},
    {"org.freedesktop.DBus.Error.UnknownMethod", Y_DBUS_ERROR_UNKNOWN_METHOD},
    {"org.freedesktop.DBus.Error.TimedOut", Y_DBUS_ERROR_TIMED_OUT},
    {"org.freedesktop.DBus.Error.UnknownObject", Y_DBUS_ERROR_UNKNOWN_OBJECT},
    {"org.freedesktop.DBus.Error.UnknownInterface", Y_DBUS_ERROR_UNKNOWN_INTERFACE},
    {"org.freedesktop.DBus.Error.UnknownProperty", Y_DBUS_ERROR_UNKNOWN_PROPERTY},
    {"org.freedesktop.DBus.Error.PropertyReadOnly", Y_DBUS_ERROR_PROPERTY_READ_ONLY},
    {"org.freedesktop.DBus.Error.InvalidSignature", Y_DBUS_ERROR_INVALID_SIGNATURE},
};

// A name without a row becomes FAILED. The name itself is not lost, since the caller also writes
// it into the message.
YDBusError code_for(const char *name) {
  for (const auto &c : kCodes)
    if (strcmp(c.name, name) == 0) return c.code;
  return Y_DBUS_ERROR_FAILED;
}

}  // namespace

YQuark y_dbus_error_quark() { return y_quark_from_static_string("y-dbus-error-quark"); }

// From "YDBus.Error:org.example.Error.Failed: Something failed" this returns
// "org.example.Error.Failed", all up to the first colon after the prefix. D-Bus error names
// contain no colon, so the text cannot be mistaken for part of the name. An error of another
// domain, or without prefix or second colon, gives null.
char *y_dbus_error_get_remote_error(const YError *error) {
  if (!error || error->domain != Y_DBUS_ERROR || !error->message) return nullptr;
  if (strncmp(error->message, kRemotePrefix, sizeof kRemotePrefix - 1) != 0) return nullptr;
  const char *name = error->message + sizeof kRemotePrefix - 1;
  const char *end = strchr(name, ':');
  if (!end) return nullptr;
  return strndup(name, static_cast<size_t>(end - name));
}

namespace {

// sd-bus gives its own timeouts a name and text too, and -ETIMEDOUT also
// comes with the bus's NoReply for a peer that went away without replying,
// whose name and text are worth keeping.
bool is_local_timeout(int r, const sd_bus_error *e) {
  if (r != -ETIMEDOUT) return false;
  // Without both a name and a text there is nothing to keep, so the errno alone decides.
  if (!e || !y__sd_bus_error_is_set(e) || !e->name || !e->message) return true;
  return strcmp(e->message, "Method call timed out") == 0 ||
         strcmp(e->message, strerror(ETIMEDOUT)) == 0;
}

}  // namespace

// The remote name is tried before the code, because a name outside the table has only the code
// FAILED and would otherwise be sent on as the general one.
std::string ylem_dbus::error_name_for(const YError *error) {
  if (char *remote = y_dbus_error_get_remote_error(error)) {
    std::string name = remote;
    free(remote);
    return name;
  }
  if (error && error->domain == Y_DBUS_ERROR)
    for (const auto &c : kCodes)
      if (c.code == error->code) return c.name;
  return kCodes[0].name;
}

std::string ylem_dbus::error_text_for(const YError *error) {
  if (!error || !error->message) return "";
  if (char *remote = y_dbus_error_get_remote_error(error)) {
    // "YDBus.Error:" NAME ": " TEXT
    size_t skip = sizeof kRemotePrefix - 1 + strlen(remote) + 2;
    free(remote);
    // For org.example.Error.Failed the skip is 12 + 24 + 2 = 38 characters. A message that ends
    // right after the second colon is shorter than that, and the check keeps the pointer from
    // going past its end.
    return strlen(error->message) >= skip ? error->message + skip : "";
  }
  return error->message;
}

void y_dbus_error_set_from_sd_bus(YError **error, int r, const sd_bus_error *e) {
  if (is_local_timeout(r, e)) {
    y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_TIMED_OUT, "Timeout was reached");
    return;
  }
  // Checked before the name, so a lost connection gives the same code and text whether or not
  // sd-bus filled in e.
  if (r == -ENOTCONN || r == -ECONNRESET) {
    y_set_error_literal(error, Y_DBUS_ERROR, Y_DBUS_ERROR_DISCONNECTED, "The connection is closed");
    return;
  }
  if (e && y__sd_bus_error_is_set(e) && e->name) {
    // sd-bus names local failures after errno too; a peer's name is kept.
    y_set_error(error, Y_DBUS_ERROR, code_for(e->name), "%s%s: %s", kRemotePrefix, e->name,
                e->message ? e->message : "");
    return;
  }
  // Accepts an errno of either sign.
  y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_FAILED, strerror(r < 0 ? -r : r));
}
