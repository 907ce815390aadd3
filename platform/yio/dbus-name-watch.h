// Watching a bus name (declared in <yio/ydbus.h>): the callbacks say when
// it gains an owner and when it loses one, alternately, from the main loop.
// When the owner changes from one process to another the loss is reported
// first. The first report comes once the bus has answered, and either
// callback may come first.
#pragma once

#include <yio/ydbus.h>
