/* Extension points and the modules that implement them (included by
 * yio/yio.h).
 *
 * An application registers an extension point by name and asks it for its
 * extensions; modules (shared objects named lib*.so) implement extension
 * points with types of their own. y_io_modules_scan_all_in_directory reads
 * the directory's yiomodule.cache, written by yio-querymodules, and loads a
 * module only when an extension point the cache lists for it is asked for
 * its extensions:
 *
 *   YIOExtensionPoint *ep = y_io_extension_point_register ("app-backend");
 *   y_io_modules_scan_all_in_directory ("/usr/lib/app/modules");
 *   YIOExtension **all = y_io_extension_point_get_extensions (ep, NULL);
 *   if (all[0]) backend = y_object_new (y_io_extension_get_type (all[0]), NULL);
 *   y_free (all);
 *
 * Problems with modules and caches (a file that is not a loadable module, a
 * module without y_io_module_load, a cache line naming a file outside the
 * directory, a duplicate extension name) are warnings, and the module or
 * line is skipped. */
#ifndef YIO_YIOMODULE_H
#define YIO_YIOMODULE_H

#include <ylem-object.h>
#include <ylem/ytypes.h>

Y_BEGIN_DECLS

typedef struct _YIOExtensionPoint YIOExtensionPoint;
typedef struct _YIOExtension YIOExtension;
/* A loadable module: an object (y_object_ref / y_object_unref). */
typedef struct _YIOModule YIOModule;

/** Registers the extension point name, or returns the one already
 * registered (transfer none); points live for the whole process. */
YIOExtensionPoint *y_io_extension_point_register(const char *name);
/** The registered point name, or NULL (transfer none). */
YIOExtensionPoint *y_io_extension_point_lookup(const char *name);
/** Adds the extension extension_name, made of type, to the registered point
 * extension_point_name; the extension belongs to the point (transfer none).
 * NULL with a warning when the point is not registered, type is not a
 * registered type or the point already has an extension of that name. */
YIOExtension *y_io_extension_point_implement(const char *extension_point_name, YType type,
                                             const char *extension_name, yint priority);
/** The point's extensions, highest priority first (equal ones in the order
 * they came), after loading the modules that the cache lists for the point;
 * NULL-terminated (transfer container): the array is the caller's, freed
 * with y_free, the extensions are the point's. n_extensions may be NULL. */
YIOExtension **y_io_extension_point_get_extensions(YIOExtensionPoint *extension_point,
                                                   yuint *n_extensions);
/** The point's extension called name (loading modules as above), or NULL
 * (transfer none). */
YIOExtension *y_io_extension_point_get_extension_by_name(YIOExtensionPoint *extension_point,
                                                         const char *name);
/** The type the extension makes. */
YType y_io_extension_get_type(YIOExtension *extension);
/** The extension's name (transfer none). */
const char *y_io_extension_get_name(YIOExtension *extension);
/** The extension's priority; higher ones come first. */
yint y_io_extension_get_priority(YIOExtension *extension);

/** The type of YIOModule objects. */
YType y_io_module_get_type(void);
/** A module object for the shared object at filename, not loaded yet
 * (transfer full). */
YIOModule *y_io_module_new(const char *filename);
/** Loads the module on its first use (calling its y_io_module_load); FALSE
 * with a warning when it cannot be loaded. */
yboolean y_io_module_use(YIOModule *module);
/** Ends one use; the last calls the module's y_io_module_unload. The code
 * stays mapped, since the types it registered stay in the registry. */
void y_io_module_unuse(YIOModule *module);
/** The file name the module was made with (transfer none). */
const char *y_io_module_get_filename(YIOModule *module);

/** Loads every module (lib*.so) of dirname at once; returns how many loaded.
 * The modules stay loaded for the life of the process. */
yuint y_io_modules_load_all_in_directory(const char *dirname);
/** Reads dirname's yiomodule.cache: a module it lists is loaded when one of
 * the listed extension points is asked for its extensions; a module it does
 * not list, one newer than the cache, or every module of a directory
 * without a cache is loaded at once. */
void y_io_modules_scan_all_in_directory(const char *dirname);

/* What a module exports, defined by the module, not by this library. The
 * names are in parentheses, which tells the build's export rule that the
 * library does not define them. */
/** Defined by a module: registers its types and implements extension points. */
void(y_io_module_load)(YIOModule *module);
/** Defined by a module: called at the module's last unuse. */
void(y_io_module_unload)(YIOModule *module);
/** Defined by a module: the names of the extension points it implements,
 * NULL-terminated, for yio-querymodules (transfer full). */
char **(y_io_module_query)(void);

Y_END_DECLS

#endif
