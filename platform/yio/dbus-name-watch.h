// Watching a bus name: the callbacks say when it gains an owner and when it
// loses one, alternately, from the main loop. When the owner changes from
// one process to another the loss is reported first. The first report
// comes once the bus has answered, and either callback may come first.
#pragma once

#include <ylem/ytypes.h>

#include "yio/dbus-connection.h"

enum YBusNameWatcherFlags {
  Y_BUS_NAME_WATCHER_FLAGS_NONE = 0,
  // Ask the bus to start the service that provides the name.
  Y_BUS_NAME_WATCHER_FLAGS_AUTO_START = 1 << 0,
};

typedef void (*YBusNameAppearedCallback)(YDBusConnection *connection, const char *name,
                                         const char *name_owner, ypointer user_data);
typedef void (*YBusNameVanishedCallback)(YDBusConnection *connection, const char *name,
                                         ypointer user_data);

// Returns the watch id (never 0). A name that is not a valid bus name, and
// a connection without a bus, report the name as vanished once. When the
// connection closes the name vanishes. user_data_free is called when the
// watch ends.
yuint y_bus_watch_name_on_connection(YDBusConnection *connection, const char *name,
                                     YBusNameWatcherFlags flags,
                                     YBusNameAppearedCallback name_appeared_handler,
                                     YBusNameVanishedCallback name_vanished_handler,
                                     ypointer user_data, YDestroyNotify user_data_free);
void y_bus_unwatch_name(yuint watcher_id);
