/* Loadable modules: open a shared object, look up its symbols, close it.
 *
 *   YModule *m = y_module_open ("/usr/lib/app/libplugin.so", Y_MODULE_BIND_LAZY);
 *   void (*init) (void);
 *   if (m && y_module_symbol (m, "plugin_init", (ypointer *) &init)) init ();
 *
 * Failures leave their reason in y_module_error (per thread). */
#ifndef YLEM_YMODULE_H
#define YLEM_YMODULE_H

#include <ylem/ytypes.h>

Y_BEGIN_DECLS

typedef enum {
  Y_MODULE_BIND_LAZY = 1 << 0,  /* resolve symbols on first use */
  Y_MODULE_BIND_LOCAL = 1 << 1, /* keep the module's symbols out of the global scope */
  Y_MODULE_BIND_MASK = 0x03
} YModuleFlags;

typedef struct _YModule YModule;

/** Whether this system can load modules at all. */
yboolean y_module_supported(void);
/** Opens the module at file_name (transfer full), released with
 * y_module_close; NULL on failure (y_module_error tells why). */
YModule *y_module_open(const char *file_name, YModuleFlags flags);
/** Looks up symbol_name; FALSE (and *symbol NULL) when the module has none. */
yboolean y_module_symbol(YModule *module, const char *symbol_name, ypointer *symbol);
/** Closes and frees the module; FALSE when the system refused to unload it. */
yboolean y_module_close(YModule *module);
/** The file name the module was opened with (transfer none). */
const char *y_module_name(YModule *module);
/** The last failure of this thread's module calls, or NULL (transfer none),
 * valid until the next module call of this thread. */
const char *y_module_error(void);

Y_END_DECLS

#endif
