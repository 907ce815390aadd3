// Reference steps for code of the object system that already knows it
// holds a valid instance.
#pragma once

#include <ylem-object.h>

// y_object_unref without the checks.
void y_object_unref_valid(YObject *object);
