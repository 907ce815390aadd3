// Errors of schema sources, in the markup error domain.
#include "schema-errors.h"

#include "ylem/markup.h"

#include <cstdarg>

// Turns a printf-style message into a markup error stored at the caller's location. With a null
// location both functions return before reading their arguments, so nothing is formatted.
void schema_error(YError **error, const char *format, ...) {
  if (!error) return;
  va_list args;
  va_start(args, format);
  *error = y_error_new_valist(Y_MARKUP_ERROR, Y_MARKUP_ERROR_INVALID_CONTENT, format, args);
  va_end(args);
}

void schema_error_code(YError **error, int code, const char *format, ...) {
  if (!error) return;
  va_list args;
  va_start(args, format);
  *error = y_error_new_valist(Y_MARKUP_ERROR, code, format, args);
  va_end(args);
}
