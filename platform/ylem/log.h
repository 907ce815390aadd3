// The logger's C++ side: its public C API (ylem/ylog.h), precondition
// checks for the platform's C++ code, formatted output and y_error.
#pragma once

#include <ylem/yassert.h>
#include <ylem/ylog.h>
#include <ylem/ytypes.h>

#include <cstdarg>

constexpr YLogLevelFlags operator|(YLogLevelFlags a, YLogLevelFlags b) {
  return static_cast<YLogLevelFlags>(static_cast<int>(a) | static_cast<int>(b));
}

// The platform's own precondition checks are C++, where a pointer is
// compared with nullptr; their reports still show the C spelling an
// application's programmer reads ("settings != NULL").
extern "C" void y__return_if_fail_warning(const char *domain, const char *func, const char *expr);

#undef Y_RETURN_IF_FAIL_REPORT
#define Y_RETURN_IF_FAIL_REPORT y__return_if_fail_warning

// Formatted output to standard output / standard error.
void y_print(const char *format, ...) Y_GNUC_PRINTF(1, 2);
void y_printerr(const char *format, ...) Y_GNUC_PRINTF(1, 2);

#define y_error(...)                                     \
  do {                                                   \
    y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_ERROR, __VA_ARGS__); \
    __builtin_unreachable();                             \
  } while (0)
