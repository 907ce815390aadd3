/* The logger: messages at a level in a log domain (Y_LOG_DOMAIN, defined
 * before including this header, or none), written by the default handler to
 * standard error as "(PRGNAME:PID): DOMAIN-LEVEL **: MESSAGE" (PRGNAME is
 * "process" until y_set_prgname is called). The error level aborts, and so
 * does any level made fatal by y_log_set_always_fatal or, for one domain, by
 * y_log_set_fatal_mask; debug and info messages appear only when YLEM_DEBUG
 * names the domain or "all".
 *
 * An application steers messages with handlers: one installed for a domain
 * and some levels receives those messages instead of the default handler.
 * A message logged from inside a handler goes to y_log_default_handler. */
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

/* Receives one message: its domain (NULL when it has none), its level with
 * Y_LOG_FLAG_FATAL set when the program aborts after the handler returns,
 * and the formatted text. */
typedef void (*YLogFunc)(const ychar *log_domain, YLogLevelFlags log_level, const ychar *message,
                         ypointer user_data);

/** Logs a printf-style message at level in domain (may be NULL). */
void y_log(const char *domain, YLogLevelFlags level, const char *format, ...) Y_GNUC_PRINTF(3, 4);
/** Logs a message at level in domain, its arguments in a va_list. */
void y_logv(const char *domain, YLogLevelFlags level, const char *format, va_list args);

/** Makes log_func receive the messages of log_domain (NULL: messages without
 * a domain) at the levels in log_levels; returns its id (never 0). Handlers
 * installed later for the same messages come first. */
yuint y_log_set_handler(const ychar *log_domain, YLogLevelFlags log_levels, YLogFunc log_func,
                        ypointer user_data);
/** Removes the handler with handler_id from log_domain; a critical report
 * when there is none. */
void y_log_remove_handler(const ychar *log_domain, yuint handler_id);
/** Makes log_func receive every message no domain handler takes (NULL
 * restores y_log_default_handler); returns the previous one. */
YLogFunc y_log_set_default_handler(YLogFunc log_func, ypointer user_data);
/** The default handler: writes the message to standard error as described
 * above (debug and info only when YLEM_DEBUG asks for them). */
void y_log_default_handler(const ychar *log_domain, YLogLevelFlags log_level, const ychar *message,
                           ypointer unused_data);
/** Makes the levels in fatal_mask abort after their message, in every
 * domain; the error level stays fatal. Returns the previous mask. */
YLogLevelFlags y_log_set_always_fatal(YLogLevelFlags fatal_mask);
/** Makes the levels in fatal_mask abort in log_domain only (NULL: messages
 * without a domain), besides those always fatal; returns the previous mask. */
YLogLevelFlags y_log_set_fatal_mask(const ychar *log_domain, YLogLevelFlags fatal_mask);

/** Sets the program name that log lines and messages show (copied). */
void y_set_prgname(const ychar *prgname);
/** The program name, or NULL until one is set (transfer none): valid until
 * the next y_set_prgname. */
const ychar *y_get_prgname(void);

/** The precondition report behind y_return_if_fail: a critical message
 * "FUNC: assertion 'EXPR' failed". */
void y_return_if_fail_warning(const char *domain, const char *func, const char *expr);

Y_END_DECLS

#define y_critical(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_CRITICAL, __VA_ARGS__)
#define y_warning(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_WARNING, __VA_ARGS__)
#define y_message(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_MESSAGE, __VA_ARGS__)
#define y_info(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_INFO, __VA_ARGS__)
#define y_debug(...) y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_DEBUG, __VA_ARGS__)

/* The checks report the expression as the program wrote it, through
 * Y_RETURN_IF_FAIL_REPORT. */
#define Y_RETURN_IF_FAIL_REPORT y_return_if_fail_warning

#define y_return_if_fail(expr)                                \
  do {                                                        \
    if (!(expr)) {                                            \
      Y_RETURN_IF_FAIL_REPORT(Y_LOG_DOMAIN, __func__, #expr); \
      return;                                                 \
    }                                                         \
  } while (0)

#define y_return_val_if_fail(expr, val)                       \
  do {                                                        \
    if (!(expr)) {                                            \
      Y_RETURN_IF_FAIL_REPORT(Y_LOG_DOMAIN, __func__, #expr); \
      return (val);                                           \
    }                                                         \
  } while (0)

#endif
