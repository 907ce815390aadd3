/* The YIO resource facility: read-only bundles of files addressed by
 * slash-separated resource paths, made by ylem-compile-resources, and the
 * process-wide list of registered bundles that generated sources join when
 * the program or library that embeds them is loaded.
 *
 *   YBytes *data = y_resources_lookup_data ("/org/app/ui/main.ui",
 *                                           Y_RESOURCE_LOOKUP_FLAGS_NONE, &error);
 *   if (data) { use (y_bytes_get_data (data, NULL), y_bytes_get_size (data));
 *               y_bytes_unref (data); }
 *
 * Every call is safe from any thread. A bundle that is not well formed is
 * refused when it is opened, or its damaged entries read as missing; no
 * input makes a call read outside the bundle's bytes.
 *
 * This one include brings every layer: settings, D-Bus, applications and modules (the
 * headers included at the end), the object system and the core (ylem-object.h). */
#ifndef YIO_YIO_H
#define YIO_YIO_H

#include <ylem-object.h>
#include <ylem/ybytes.h>
#include <ylem/yerror.h>
#include <ylem/ymem.h>
#include <ylem/ytypes.h>

Y_BEGIN_DECLS

typedef struct _YResource YResource;

typedef enum { Y_RESOURCE_FLAGS_NONE = 0, Y_RESOURCE_FLAGS_COMPRESSED = 1 << 0 } YResourceFlags;

typedef enum { Y_RESOURCE_LOOKUP_FLAGS_NONE = 0 } YResourceLookupFlags;

/** The error domain of the resource facility, Y_RESOURCE_ERROR. */
YQuark y_resource_error_quark(void);
#define Y_RESOURCE_ERROR (y_resource_error_quark())
typedef enum { Y_RESOURCE_ERROR_NOT_FOUND, Y_RESOURCE_ERROR_INTERNAL } YResourceError;

/** A resource over a bundle held in data (a reference is kept), or NULL with
 * an error when the bytes are not a valid bundle (transfer full). */
YResource *y_resource_new_from_data(YBytes *data, YError **error);
/** Reads the bundle file whole (transfer full); NULL with an error. */
YResource *y_resource_load(const char *filename, YError **error);
/** Adds a reference to resource and returns it (transfer full). */
YResource *y_resource_ref(YResource *resource);
/** Drops a reference; the last frees the resource. */
void y_resource_unref(YResource *resource);

/** The content of the file entry at path, inflated when it is stored
 * compressed (transfer full); NULL with Y_RESOURCE_ERROR_NOT_FOUND when
 * there is none. */
YBytes *y_resource_lookup_data(YResource *resource, const char *path,
                               YResourceLookupFlags lookup_flags, YError **error);
/** The names of the direct children of the directory path (a trailing "/" is
 * implied), directories ending in "/"; NULL-terminated (transfer full), free
 * with y_strfreev. NULL with an error when path is no directory of the bundle. */
char **y_resource_enumerate_children(YResource *resource, const char *path,
                                     YResourceLookupFlags lookup_flags, YError **error);
/** TRUE for a file entry, with its content length and YResourceFlags. */
yboolean y_resource_get_info(YResource *resource, const char *path,
                             YResourceLookupFlags lookup_flags, ysize *size, yuint32 *flags,
                             YError **error);

/* The process-wide list. A path is looked up in the registered resources in
 * the order they were registered; the first that holds it answers. */

/** Adds resource to the process-wide list (which keeps a reference). */
void y_resources_register(YResource *resource);
/** Takes resource off the process-wide list. */
void y_resources_unregister(YResource *resource);
/** The content at path in the first registered resource that holds it
 * (transfer full); NULL with Y_RESOURCE_ERROR_NOT_FOUND when none does. */
YBytes *y_resources_lookup_data(const char *path, YResourceLookupFlags lookup_flags,
                                YError **error);
/** The children of path in every registered resource that has the directory,
 * each name once (transfer full), freed with y_strfreev. */
char **y_resources_enumerate_children(const char *path, YResourceLookupFlags lookup_flags,
                                      YError **error);
/** As y_resource_get_info, in the first registered resource that holds path. */
yboolean y_resources_get_info(const char *path, YResourceLookupFlags lookup_flags, ysize *size,
                              yuint32 *flags, YError **error);

/* A bundle embedded in a program, as generated sources declare it:
 *   static YStaticResource r = { data, sizeof (data), NULL, NULL, NULL }; */
typedef struct _YStaticResource YStaticResource;
struct _YStaticResource {
  const yuint8 *data;
  ysize data_len;
  YResource *resource;
  YStaticResource *next;
  ypointer padding;
};

/** Opens the embedded bundle and registers it. A second init without a fini
 * in between has no effect. */
void y_static_resource_init(YStaticResource *static_resource);
/** Unregisters and releases it. */
void y_static_resource_fini(YStaticResource *static_resource);
/** The resource, owned by the record (transfer none), opened on first use when init was
 * never called; NULL when the embedded bytes are not a valid bundle. */
YResource *y_static_resource_get_resource(YStaticResource *static_resource);

Y_END_DECLS

#include <yio/yapplication.h>
#include <yio/ydbus.h>
#include <yio/yiomodule.h>
#include <yio/ysettings.h>

#endif
