// What signal emission needs of closures beyond the public calls.
#pragma once

#include <ylem-object.h>

// Calls a C closure through a va_list marshaller; args is the caller's own
// copy, and the caller keeps the closure alive. An invalidated closure is
// not called.
void y_closure_invoke_va(YClosure *closure, YVaClosureMarshal va_marshal, YValue *return_value,
                         ypointer instance, va_list args, int n_params, YType *param_types);
