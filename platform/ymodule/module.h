// Loadable modules: the C API of ymodule.h, on dlopen.
#pragma once

#include <ymodule.h>

// Flags combined with | are an int in C++.
inline YModule *y_module_open(const char *file_name, int flags) {
  return y_module_open(file_name, static_cast<YModuleFlags>(flags));
}
