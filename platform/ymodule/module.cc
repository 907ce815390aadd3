// Loadable modules on dlopen: open, look up symbols, close, the last error.
#include "ymodule/module.h"

#include <dlfcn.h>

#include <string>

#include "ylem/log.h"

// Each module pairs the handle from dlopen with a copy of the name it was opened by. Opening,
// symbol lookup and closing record their outcome in a per-thread error slot that y_module_error
// reads, so a failure must be read on its own thread, before the next such call there.
struct _YModule {
  void *handle;
  std::string name;
};

namespace {

thread_local std::string last_error;
// Kept apart from the text so that success reads as null, not as an empty message.
thread_local bool has_error = false;

void set_error(const char *message) {
  has_error = message != nullptr;
  last_error = message ? message : "";
}

}  // namespace

extern "C" {

yboolean y_module_supported(void) { return TRUE; }

YModule *y_module_open(const char *file_name, YModuleFlags flags) {
  y_return_val_if_fail(file_name != nullptr, nullptr);
  int mode = (flags & Y_MODULE_BIND_LAZY) ? RTLD_LAZY : RTLD_NOW;
  mode |= (flags & Y_MODULE_BIND_LOCAL) ? RTLD_LOCAL : RTLD_GLOBAL;
  void *handle = dlopen(file_name, mode);
  if (!handle) {
    const char *why = dlerror();
    set_error(why ? why : "unknown error");
    return nullptr;
  }
  set_error(nullptr);
  return new YModule{handle, file_name};
}

yboolean y_module_symbol(YModule *module, const char *symbol_name, ypointer *symbol) {
  if (symbol) *symbol = nullptr;
  y_return_val_if_fail(module != nullptr, false);
  y_return_val_if_fail(symbol_name != nullptr, false);
  y_return_val_if_fail(symbol != nullptr, false);
  // Drops any stale error, so that the dlerror after dlsym speaks for this lookup alone.
  dlerror();
  void *address = dlsym(module->handle, symbol_name);
  const char *why = dlerror();
  if (why || !address) {
    set_error(why ? why : "symbol is null");
    return false;
  }
  set_error(nullptr);
  *symbol = address;
  return true;
}

yboolean y_module_close(YModule *module) {
  y_return_val_if_fail(module != nullptr, false);
  bool ok = dlclose(module->handle) == 0;
  set_error(ok ? nullptr : dlerror());
  // The record goes even when dlclose fails, so the caller must not use the module again.
  delete module;
  return ok;
}

const char *y_module_name(YModule *module) {
  y_return_val_if_fail(module != nullptr, nullptr);
  return module->name.c_str();
}

const char *y_module_error(void) { return has_error ? last_error.c_str() : nullptr; }

}  // extern "C"
