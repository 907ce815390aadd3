/* Immutable, reference-counted byte buffers: resource contents, serialised
 * variant values, any bytes that several owners share without copying.
 * Every call is safe from any thread. */
#ifndef YLEM_YBYTES_H
#define YLEM_YBYTES_H

#include <ylem/ytypes.h>

Y_BEGIN_DECLS

typedef struct _YBytes YBytes;

/** A buffer holding a copy of the size bytes at data (data may be NULL when
 * size is 0). (transfer full) */
YBytes *y_bytes_new(yconstpointer data, ysize size);
/** A buffer over data, which was allocated with y_malloc (or malloc) and is
 * freed with the buffer. (transfer full) */
YBytes *y_bytes_new_take(ypointer data, ysize size);
/** A buffer over data, which must outlive it (static data). (transfer full) */
YBytes *y_bytes_new_static(yconstpointer data, ysize size);
/** A buffer over data; free_func (may be NULL) is called with user_data when
 * the last reference is gone. (transfer full) */
YBytes *y_bytes_new_with_free_func(yconstpointer data, ysize size, YDestroyNotify free_func,
                                   ypointer user_data);
/** Adds a reference and returns bytes. (transfer full) */
YBytes *y_bytes_ref(YBytes *bytes);
/** Drops a reference (NULL is allowed); the last one frees the buffer. */
void y_bytes_unref(YBytes *bytes);
/** The data (NULL when empty) and, when size is not NULL, its length in
 * *size. (transfer none) */
yconstpointer y_bytes_get_data(YBytes *bytes, ysize *size);
/** The length of the data in bytes. */
ysize y_bytes_get_size(YBytes *bytes);

Y_END_DECLS

#endif
