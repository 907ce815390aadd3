/* Memory and strings. Allocation never fails: running out of memory ends the
 * program with a message. Everything these functions return is the caller's,
 * freed with y_free (string vectors with y_strfreev). */
#ifndef YLEM_YMEM_H
#define YLEM_YMEM_H

#include <stdarg.h>
#include <ylem/ytypes.h>

Y_BEGIN_DECLS

/** n_bytes of uninitialised memory (transfer full); 0 bytes give NULL. */
void *y_malloc(size_t n_bytes);
/** n_bytes of zeroed memory (transfer full); 0 bytes give NULL. */
void *y_malloc0(size_t n_bytes);
/** Resizes mem (which may be NULL) to n_bytes, keeping its start
 * (transfer full); 0 bytes free it and give NULL. */
void *y_realloc(void *mem, size_t n_bytes);
/** Frees memory the platform handed out; NULL is allowed. */
void y_free(void *mem);

/** A copy of str (transfer full); NULL gives NULL. */
char *y_strdup(const char *str);
/** The printf-style formatted text (transfer full). */
char *y_strdup_printf(const char *format, ...) Y_GNUC_PRINTF(1, 2);
/** Frees a NULL-terminated vector of strings and the strings (NULL is allowed). */
void y_strfreev(char **str_array);
/** The number of strings before the terminating NULL. */
yuint y_strv_length(char **str_array);

Y_END_DECLS

#endif
