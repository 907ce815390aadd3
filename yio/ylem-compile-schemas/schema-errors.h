// Errors of schema sources: the markup error domain, code 5 (invalid
// content) unless a caller names another code.
#pragma once

#include <ylem/yerror.h>

void schema_error(YError **error, const char *format, ...) Y_GNUC_PRINTF(2, 3);
void schema_error_code(YError **error, int code, const char *format, ...) Y_GNUC_PRINTF(3, 4);
