// Loadable modules: open a shared object, look up its symbols, close it.
#pragma once

#include <string>

enum YModuleFlags {
  Y_MODULE_BIND_LAZY = 1 << 0,   // resolve symbols on first use
  Y_MODULE_BIND_LOCAL = 1 << 1,  // keep the module's symbols out of the global scope
  Y_MODULE_BIND_MASK = 0x03,
};

struct YModule;

bool y_module_supported();

// Null on failure; y_module_error() then tells why.
YModule *y_module_open(const char *file_name, int flags);
// False (and *symbol null) when the module has no such symbol.
bool y_module_symbol(YModule *module, const char *symbol_name, void **symbol);
bool y_module_close(YModule *module);
const char *y_module_name(YModule *module);
// The last failure of this thread's module calls, or null.
const char *y_module_error();
