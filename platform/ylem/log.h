// The logger: log domains, levels, the default handler on standard error,
// the always-fatal mask, precondition reports and the program name.
#pragma once

#include <ylem/yassert.h>
#include <ylem/ytypes.h>

#include <cstdarg>

enum YLogLevelFlags : int {
  Y_LOG_FLAG_RECURSION = 1 << 0,
  Y_LOG_FLAG_FATAL = 1 << 1,
  Y_LOG_LEVEL_ERROR = 1 << 2,
  Y_LOG_LEVEL_CRITICAL = 1 << 3,
  Y_LOG_LEVEL_WARNING = 1 << 4,
  Y_LOG_LEVEL_MESSAGE = 1 << 5,
  Y_LOG_LEVEL_INFO = 1 << 6,
  Y_LOG_LEVEL_DEBUG = 1 << 7,
  Y_LOG_LEVEL_MASK = ~(Y_LOG_FLAG_RECURSION | Y_LOG_FLAG_FATAL),
};
constexpr YLogLevelFlags operator|(YLogLevelFlags a, YLogLevelFlags b) {
  return static_cast<YLogLevelFlags>(static_cast<int>(a) | static_cast<int>(b));
}

// Error level is always fatal; so is anything in the always-fatal mask.
// Returns the previous mask. The error level cannot be removed.
YLogLevelFlags y_log_set_always_fatal(YLogLevelFlags fatal_mask);

void y_log(const char *domain, YLogLevelFlags level, const char *format, ...) Y_GNUC_PRINTF(3, 4);
void y_logv(const char *domain, YLogLevelFlags level, const char *format, va_list args);

// Replaces the handler for all domains; null restores the default handler,
// which writes "(PRGNAME:PID): DOMAIN-LEVEL **: MESSAGE" to standard error
// (debug and info only when YLEM_DEBUG names the domain or "all").
using YLogFunc = void (*)(const char *domain, YLogLevelFlags level, const char *message,
                          void *user_data);
void y_log_set_default_handler(YLogFunc func, void *user_data);
void y_log_default_handler(const char *domain, YLogLevelFlags level, const char *message,
                           void *user_data);

// Precondition report: a critical message "FUNC: assertion 'EXPR' failed".
void y_return_if_fail_warning(const char *domain, const char *func, const char *expr);

void y_set_prgname(const char *name);
const char *y_get_prgname();  // null until set

// Formatted output to standard output / standard error.
void y_print(const char *format, ...) Y_GNUC_PRINTF(1, 2);
void y_printerr(const char *format, ...) Y_GNUC_PRINTF(1, 2);

#define y_error(...) \
  do { y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_ERROR, __VA_ARGS__); __builtin_unreachable(); } while (0)
#define y_critical(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_CRITICAL, __VA_ARGS__)
#define y_warning(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_WARNING, __VA_ARGS__)
#define y_message(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_MESSAGE, __VA_ARGS__)
#define y_info(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_INFO, __VA_ARGS__)
#define y_debug(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_DEBUG, __VA_ARGS__)

#define y_return_if_fail(expr)                                  \
  do {                                                          \
    if (!(expr)) {                                              \
      y_return_if_fail_warning(Y_LOG_DOMAIN, __func__, #expr);  \
      return;                                                   \
    }                                                           \
  } while (0)

#define y_return_val_if_fail(expr, val)                         \
  do {                                                          \
    if (!(expr)) {                                              \
      y_return_if_fail_warning(Y_LOG_DOMAIN, __func__, #expr);  \
      return (val);                                             \
    }                                                           \
  } while (0)
