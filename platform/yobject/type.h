// The type registry: fundamental types with fixed identifiers (multiples of
// 4 from 0 to 1020) and derived types registered below a parent. The C API
// is in ylem-object.h; these are the platform's own additions.
#pragma once

#include <ylem-object.h>

#include "ylem/private-abi.h"

// Makes sure the registry, with the fundamental types and the core's own
// types, is set up; `type` names the type the caller is about to use.
extern "C" void y_type_ensure(YType type) Y_PRIVATE_ABI(y__type_ensure);

// Registers a derived type below `parent` for a platform class whose
// instances are made by C++ code (see yobject/object.h); returns 0 (with a
// critical report) when the name is taken or the parent unknown. Registering
// the same name below the same parent again returns the existing identifier.
// class_init, when given, sets up the class (its properties, say) when it
// is made, unless the type already has one.
extern "C" YType y_type_register_static(YType parent, const char *name,
                                        YClassInitFunc class_init = nullptr)
    Y_PRIVATE_ABI(y__type_register_static);
