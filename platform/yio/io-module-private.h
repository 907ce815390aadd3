// What the module loader and the extension points share.
#pragma once

#include <yio/yio.h>

// Makes `module` load (once, on first need) when the extension point
// `point_name` is next asked for its extensions; holds a reference on it.
void y_io_extension_point_add_lazy_module(const char *point_name, YIOModule *module);
