/* Error records: a domain, a numeric code and a message. Fallible calls take
 * a YError ** out-parameter (which may be NULL) and return a failure value. */
#ifndef YLEM_YERROR_H
#define YLEM_YERROR_H

#include <stdarg.h>
#include <ylem/ytypes.h>

Y_BEGIN_DECLS

typedef struct _YError {
  YQuark domain;
  yint code;
  ychar *message;
} YError;

YQuark y_quark_from_string(const char *text);
YQuark y_quark_from_static_string(const char *text);
const char *y_quark_to_string(YQuark quark);

YError *y_error_new(YQuark domain, yint code, const char *format, ...) Y_GNUC_PRINTF(3, 4);
YError *y_error_new_literal(YQuark domain, yint code, const char *message);
YError *y_error_new_valist(YQuark domain, yint code, const char *format, va_list args);
YError *y_error_copy(const YError *error);
void y_error_free(YError *error);
yboolean y_error_matches(const YError *error, YQuark domain, yint code);

/* Fills *err when err is not NULL; *err must be NULL. */
void y_set_error(YError **err, YQuark domain, yint code, const char *format, ...)
    Y_GNUC_PRINTF(4, 5);
void y_set_error_literal(YError **err, YQuark domain, yint code, const char *message);
/* Moves src into *dest (or frees it when dest is NULL). */
void y_propagate_error(YError **dest, YError *src);
void y_clear_error(YError **err);
void y_prefix_error(YError **err, const char *format, ...) Y_GNUC_PRINTF(2, 3);

Y_END_DECLS

#endif
