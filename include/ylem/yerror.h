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

/** The quark of text, made on first use; text is copied. */
YQuark y_quark_from_string(const char *text);
/** The quark of text, which stays valid for the life of the process. */
YQuark y_quark_from_static_string(const char *text);
/** The text of quark (transfer none), or NULL for 0 and unknown quarks. */
const char *y_quark_to_string(YQuark quark);

/** A new error with a printf-style message (transfer full). */
YError *y_error_new(YQuark domain, yint code, const char *format, ...) Y_GNUC_PRINTF(3, 4);
/** A new error with message as it is (transfer full). */
YError *y_error_new_literal(YQuark domain, yint code, const char *message);
/** A new error with a message formatted from a va_list (transfer full). */
YError *y_error_new_valist(YQuark domain, yint code, const char *format, va_list args);
/** A copy of error (transfer full). */
YError *y_error_copy(const YError *error);
/** Frees error and its message. */
void y_error_free(YError *error);
/** Whether error is not NULL and has domain and code. */
yboolean y_error_matches(const YError *error, YQuark domain, yint code);

/** Fills *err with a new error when err is not NULL; *err must be NULL. */
void y_set_error(YError **err, YQuark domain, yint code, const char *format, ...)
    Y_GNUC_PRINTF(4, 5);
/** As y_set_error, with message as it is. */
void y_set_error_literal(YError **err, YQuark domain, yint code, const char *message);
/** Moves src into *dest (or frees it when dest is NULL). */
void y_propagate_error(YError **dest, YError *src);
/** Frees *err when it is set and makes it NULL. */
void y_clear_error(YError **err);
/** Puts the printf-style text in front of (*err)'s message, when err and *err
 * are set. */
void y_prefix_error(YError **err, const char *format, ...) Y_GNUC_PRINTF(2, 3);

Y_END_DECLS

#endif
