// Connections to a D-Bus message bus or to a peer, on sd-bus. What
// applications use is declared in <yio/ydbus.h>; this header adds what the
// platform and the tools use besides.
#pragma once

#include <yio/ydbus.h>

#include "ylem/ptr.h"
#include "yobject/object.h"

// Owns one reference to a connection.
using YDBusConnectionPtr = YPtr<YDBusConnection, y_object_release<YDBusConnection>>;
