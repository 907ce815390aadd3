// What the object, value and signal code of the registry needs to know
// about a type beyond its name and place in the tree.
#pragma once

#include <ylem-object.h>

struct YTypeInfo {
  YBoxedCopyFunc boxed_copy = nullptr;
  YBoxedFreeFunc boxed_free = nullptr;
  yuint instance_size = 0;  // 0: instances come from C++ constructors only
  YTypeFlags flags = Y_TYPE_FLAG_NONE;
};

// A copy of what the registry knows of `type`; false when it is not registered.
bool y_type_get_info(YType type, YTypeInfo *info);
// Runs the instance init functions from the root of the branch down to `type`.
void y_type_init_instance(YTypeInstance *instance, YType type);
