// Helpers of the value code shared with closures and signals.
#pragma once

#include <ylem-object.h>

// The fundamental type behind `type`, without a registry look-up for the
// fundamental types themselves.
YType y_value_fundamental(YType type);
// Whether a YValue can hold a value of `type`.
bool y_value_type_is_valid(YType type);
// Moves what a pointer-like value holds out to the caller (a string, copy
// or reference the caller owns), leaving the value empty.
void *y_value_steal_pointer(YValue *value);
