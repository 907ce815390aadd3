// The logger: log domains, levels, the default handler on standard error,
// the always-fatal mask, precondition reports and the program name.
#pragma once

#include <ylem/yassert.h>
#include <ylem/ylog.h>
#include <ylem/ytypes.h>

#include <cstdarg>

constexpr YLogLevelFlags operator|(YLogLevelFlags a, YLogLevelFlags b) {
  return static_cast<YLogLevelFlags>(static_cast<int>(a) | static_cast<int>(b));
}

// Error level is always fatal; so is anything in the always-fatal mask.
// Returns the previous mask. The error level cannot be removed.
YLogLevelFlags y_log_set_always_fatal(YLogLevelFlags fatal_mask);

// Replaces the handler for all domains; null restores the default handler,
// which writes "(PRGNAME:PID): DOMAIN-LEVEL **: MESSAGE" to standard error
// (debug and info only when YLEM_DEBUG names the domain or "all").
using YLogFunc = void (*)(const char *domain, YLogLevelFlags level, const char *message,
                          void *user_data);
void y_log_set_default_handler(YLogFunc func, void *user_data);
void y_log_default_handler(const char *domain, YLogLevelFlags level, const char *message,
                           void *user_data);

void y_set_prgname(const char *name);
const char *y_get_prgname();  // null until set

// Formatted output to standard output / standard error.
void y_print(const char *format, ...) Y_GNUC_PRINTF(1, 2);
void y_printerr(const char *format, ...) Y_GNUC_PRINTF(1, 2);

#define y_error(...)                                     \
  do {                                                   \
    y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_ERROR, __VA_ARGS__); \
    __builtin_unreachable();                             \
  } while (0)
