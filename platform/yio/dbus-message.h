// Conversion between variant values and the bodies of sd-bus messages.
#pragma once

#include <ylem/yerror.h>

#include "ylem/variant.h"

typedef struct sd_bus_message sd_bus_message;

// Appends the members of a tuple as the message body (null: empty body).
// A value the wire cannot carry (a maybe, the unit tuple inside a value, a
// handle without a descriptor to pass) gives FALSE and an error naming its
// type; the message is then unusable.
yboolean y_dbus_message_append_body(sd_bus_message *message, YVariant *tuple, YError **error);

// Reads the rest of the body into a new tuple (a full reference), or null
// and an error when the body does not decode. Handles read as their index
// among the message's handles.
YVariant *y_dbus_message_read_body(sd_bus_message *message, YError **error);
