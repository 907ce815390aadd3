// The I/O layer's types in the type registry.
#pragma once

// Registers them once; later calls return at once.
void y_io_types_ensure();

#include <ylem-object.h>

// The identifier of one of them, registering them first: objects of the
// I/O layer are made as instances of these types.
YType y_io_type_from_name(const char *name);
