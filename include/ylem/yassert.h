/* Internal-consistency checks. A failed check prints the assertion report
 * (module, line, function, expression) and aborts; under the test framework
 * the report is also written to the test log first. */
#ifndef YLEM_YASSERT_H
#define YLEM_YASSERT_H

#include <ylem/ytypes.h>

Y_BEGIN_DECLS

/** Reports a failed check with its message and aborts. */
void y_assertion_message(const char *domain, const char *file, int line, const char *func,
                         const char *message) Y_GNUC_NORETURN;
/** Reports the failed assertion expr (NULL: code that should not be reached)
 * and aborts. */
void y_assertion_message_expr(const char *domain, const char *file, int line, const char *func,
                              const char *expr) Y_GNUC_NORETURN;

/* Called with the report text before the abort. */
typedef void (*YAssertionHook)(const char *report);
/** Installs the hook called before an assertion report aborts (the test
 * framework installs one); NULL removes it. */
void y_assertion_set_hook(YAssertionHook hook);

Y_END_DECLS

#ifndef Y_LOG_DOMAIN
#define Y_LOG_DOMAIN ((const char *)0)
#endif

#define y_assert(expr)                                                             \
  do {                                                                             \
    if (expr) {                                                                    \
    } else                                                                         \
      y_assertion_message_expr(Y_LOG_DOMAIN, __FILE__, __LINE__, __func__, #expr); \
  } while (0)

#define y_assert_not_reached() \
  y_assertion_message_expr(Y_LOG_DOMAIN, __FILE__, __LINE__, __func__, (const char *)0)

#endif
