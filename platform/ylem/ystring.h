// A growable, zero-terminated byte string (YString): str always points at
// len bytes followed by a zero byte.
#pragma once

#include <ylem/ytypes.h>

#include <cstdarg>

Y_BEGIN_DECLS

typedef struct _YString {
  char *str;
  size_t len;
  size_t allocated_len;
} YString;

YString *y_string_new(const char *init);
YString *y_string_new_len(const char *init, yssize len);
YString *y_string_sized_new(size_t reserved);
// Frees the record; returns the buffer (owned by the caller, y_free) unless
// free_segment is set, in which case the buffer is freed too and null returned.
char *y_string_free(YString *string, yboolean free_segment);

YString *y_string_append(YString *string, const char *text);
YString *y_string_append_c(YString *string, char c);
// len -1: up to the zero byte; otherwise exactly len bytes (zeros included).
YString *y_string_append_len(YString *string, const char *text, yssize len);
YString *y_string_append_printf(YString *string, const char *format, ...) Y_GNUC_PRINTF(2, 3);
YString *y_string_append_vprintf(YString *string, const char *format, va_list args);
YString *y_string_prepend(YString *string, const char *text);
// pos -1 appends; len -1 takes text up to its zero byte.
YString *y_string_insert_len(YString *string, yssize pos, const char *text, yssize len);
YString *y_string_insert(YString *string, yssize pos, const char *text);
YString *y_string_insert_c(YString *string, yssize pos, char c);
YString *y_string_truncate(YString *string, size_t len);
// Removes len bytes at pos (len -1: to the end).
YString *y_string_erase(YString *string, yssize pos, yssize len);

Y_END_DECLS
