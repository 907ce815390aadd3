// Signal bookkeeping that the object code drives.
#pragma once

#include <ylem-object.h>

// Disconnects every handler of an instance that is being finalised.
void y_signal_handlers_destroy(YObject *instance);
