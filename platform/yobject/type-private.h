// What the object, value and signal code of the registry needs to know
// about a type beyond its name and place in the tree.
#pragma once

#include <ylem-object.h>

struct YTypeInfo {
  YBoxedCopyFunc boxed_copy = nullptr;
  YBoxedFreeFunc boxed_free = nullptr;
  yuint instance_size = 0;  // 0: instances come from C++ constructors only
  yuint private_size = 0;   // of the private parts before the instance, all ancestors' too
  YTypeFlags flags = Y_TYPE_FLAG_NONE;
};

// A copy of what the registry knows of `type`; false when it is not registered.
bool y_type_get_info(YType type, YTypeInfo *info);
// Runs the instance init functions from the root of the branch down to `type`.
void y_type_init_instance(YTypeInstance *instance, YType type);
// Registers (once) a type whose class_init gets class_data: enumerations
// and flags, whose classes are made from a table of values.
YType y_type_register_static_with_data(YType parent, const char *name, yuint class_size,
                                       YClassInitFunc class_init, ypointer class_data);
