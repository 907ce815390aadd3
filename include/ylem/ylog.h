/* The logger: messages at a level in a log domain (Y_LOG_DOMAIN, defined
 * before including this header, or none), written to standard error as
 * "(PROGRAM:PID): DOMAIN-LEVEL **: MESSAGE". The error level aborts; debug and
 * info messages appear only when YLEM_DEBUG names the domain or "all". */
#ifndef YLEM_YLOG_H
#define YLEM_YLOG_H

#include <stdarg.h>
#include <ylem/yassert.h>
#include <ylem/ytypes.h>

Y_BEGIN_DECLS

typedef enum {
  Y_LOG_FLAG_RECURSION = 1 << 0,
  Y_LOG_FLAG_FATAL = 1 << 1,
  Y_LOG_LEVEL_ERROR = 1 << 2,
  Y_LOG_LEVEL_CRITICAL = 1 << 3,
  Y_LOG_LEVEL_WARNING = 1 << 4,
  Y_LOG_LEVEL_MESSAGE = 1 << 5,
  Y_LOG_LEVEL_INFO = 1 << 6,
  Y_LOG_LEVEL_DEBUG = 1 << 7,
  Y_LOG_LEVEL_MASK = ~(Y_LOG_FLAG_RECURSION | Y_LOG_FLAG_FATAL)
} YLogLevelFlags;

/* Logs a printf-style message at level in domain (may be NULL). */
void y_log(const char *domain, YLogLevelFlags level, const char *format, ...) Y_GNUC_PRINTF(3, 4);
void y_logv(const char *domain, YLogLevelFlags level, const char *format, va_list args);
/* The precondition report behind y_return_if_fail: a critical message
 * "FUNC: assertion 'EXPR' failed". */
void y_return_if_fail_warning(const char *domain, const char *func, const char *expr);

Y_END_DECLS

#define y_critical(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_CRITICAL, __VA_ARGS__)
#define y_warning(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_WARNING, __VA_ARGS__)
#define y_message(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_MESSAGE, __VA_ARGS__)
#define y_info(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_INFO, __VA_ARGS__)
#define y_debug(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_DEBUG, __VA_ARGS__)

#define y_return_if_fail(expr)                                 \
  do {                                                         \
    if (!(expr)) {                                             \
      y_return_if_fail_warning(Y_LOG_DOMAIN, __func__, #expr); \
      return;                                                  \
    }                                                          \
  } while (0)

#define y_return_val_if_fail(expr, val)                        \
  do {                                                         \
    if (!(expr)) {                                             \
      y_return_if_fail_warning(Y_LOG_DOMAIN, __func__, #expr); \
      return (val);                                            \
    }                                                          \
  } while (0)

#endif
