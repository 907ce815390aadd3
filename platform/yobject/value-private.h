// Helpers of the value code shared with closures and signals.
#pragma once

#include <ylem-object.h>

#include <cstdarg>

// The fundamental type behind `type`, without a registry look-up for the
// fundamental types themselves.
YType y_value_fundamental(YType type);
// Whether a YValue can hold a value of `type`.
bool y_value_type_is_valid(YType type);
// Moves what a pointer-like value holds out to the caller (a string, copy
// or reference the caller owns), leaving the value empty.
void *y_value_steal_pointer(YValue *value);

// A va_list that can be passed around and copied.
struct YVaArgs {
  va_list ap;
};
// Reads one argument of `type` (Y_SIGNAL_TYPE_STATIC_SCOPE allowed) into
// `value` (zeroed), or only skips it.
void y_value_collect(YValue *value, YType type, YVaArgs *args, bool store);
// Stores what `result` holds where `location` points, as a variable of the
// value's C type; a string, reference or copy moves out to the caller.
void y_value_store_to(YValue *result, void *location);
