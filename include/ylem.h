/* The Ylem core library for applications: memory and strings, errors and
 * quarks, the logger, variant values and the main loop (the headers included
 * below), and the test framework: register test cases under slash-separated paths,
 * run them, and report to a person or, under ytester, on a binary test log.
 *
 * A test program:
 *
 *   static void test_sum (void) { y_assert_cmpint (1 + 1, ==, 2); }
 *   int main (int argc, char **argv) {
 *     y_test_init (&argc, &argv, NULL);
 *     y_test_add_func ("/math/sum", test_sum);
 *     return y_test_run ();
 *   }
 *
 * Options understood by y_test_init (and removed from argv):
 *   -p=PATH, -p PATH   run only cases at or below PATH (repeatable)
 *   -s=PATH, -s PATH   skip cases at or below PATH (repeatable)
 *   -m=MODE            quick, slow, thorough, perf, undefined, no-undefined
 *   -l                 list the selected case paths, run nothing
 *   --seed=SEED        seed for y_test_rand_int
 *   -q, --quiet        no per-case lines on standard output
 *   --verbose          per-case lines (the default when run alone)
 *   -k, --keep-going   run the remaining cases after a failed one
 *   --YTestLogFD=N     write the binary test log to descriptor N
 *   --YTestSkipCount=N skip the first N cases that would otherwise start
 *
 * Binary test log. Each message is one record, all integers little-endian:
 *   u32 magic 0x4D4C5459 ("YTLM" in memory order)
 *   u32 total size of the record in bytes, header included
 *   u32 log type (YTestLogType)
 *   u32 number of strings, u32 number of numbers
 *   for each string: u32 byte length, then that many bytes (no terminator)
 *   for each number: 8 bytes, an IEEE 754 binary64 value
 * A record is written with one write call, so a reader sees whole records
 * unless the writer dies in the middle of one. A decoder that meets bytes
 * which are not a valid record reports them as one Y_TEST_LOG_ERROR message
 * and drops everything after them.
 *
 * Messages a test program sends: START_BINARY (program file, seed) first;
 * per case START_CASE (path) and STOP_CASE (exit status, forks, seconds);
 * SKIP_CASE (path) for a case excluded by -s or not matched by -p;
 * LIST_CASE (path) under -l; MESSAGE (text); MIN_RESULT / MAX_RESULT
 * (value; description); ERROR (text) for a failed assertion, just before
 * the program aborts. */
#ifndef YLEM_H
#define YLEM_H

#include <stdarg.h>
#include <ylem/yassert.h>
#include <ylem/yerror.h>
#include <ylem/ylog.h>
#include <ylem/ymainloop.h>
#include <ylem/ymem.h>
#include <ylem/ytypes.h>
#include <ylem/yvariant.h>

Y_BEGIN_DECLS

typedef void (*YTestFunc)(void);
typedef void (*YTestDataFunc)(yconstpointer user_data);
typedef void (*YTestFixtureFunc)(ypointer fixture, yconstpointer user_data);

/** Sets up the framework and takes its options out of argc and argv; the
 * list after argv is ended by NULL. */
void y_test_init(int *argc, char ***argv, ...) Y_GNUC_NULL_TERMINATED;
/** Registers test_func as the case testpath. */
void y_test_add_func(const char *testpath, YTestFunc test_func);
/** Registers test_func, called with test_data, as the case testpath. */
void y_test_add_data_func(const char *testpath, yconstpointer test_data, YTestDataFunc test_func);
/** Registers a case with a fixture of data_size bytes, made by data_setup,
 * used by data_test and cleaned by data_teardown (both setup and teardown
 * may be NULL). */
void y_test_add_vtable(const char *testpath, ysize data_size, yconstpointer test_data,
                       YTestFixtureFunc data_setup, YTestFixtureFunc data_test,
                       YTestFixtureFunc data_teardown);
/** Runs the registered cases; 0 when none failed, 1 otherwise. */
int y_test_run(void);

/** Sends a printf-style message to the test log. */
void y_test_message(const char *format, ...) Y_GNUC_PRINTF(1, 2);
/** Sets the address that y_test_bug completes. */
void y_test_bug_base(const char *uri_pattern);
/** Names the bug the running case is about, as a message with its address. */
void y_test_bug(const char *bug_uri_snippet);
/** Reports a result that should be as small as possible, with its description. */
void y_test_minimized_result(double minimized_quantity, const char *format, ...)
    Y_GNUC_PRINTF(2, 3);
/** Reports a result that should be as large as possible, with its description. */
void y_test_maximized_result(double maximized_quantity, const char *format, ...)
    Y_GNUC_PRINTF(2, 3);
/** Marks the running case failed and lets it continue. */
void y_test_fail(void);
/** Marks the running case skipped (it still ends successfully). */
void y_test_skip(const char *message);
/** Whether the running case has failed. */
yboolean y_test_failed(void);

/** Whether the run is in quick mode (the default). */
yboolean y_test_quick(void);
/** Whether the run is in slow or thorough mode. */
yboolean y_test_slow(void);
/** Whether the run is in thorough mode. */
yboolean y_test_thorough(void);
/** Whether the run is in perf mode. */
yboolean y_test_perf(void);
/** Whether cases may exercise undefined behaviour (-m=undefined, the default). */
yboolean y_test_undefined(void);
/** Whether per-case lines are printed. */
yboolean y_test_verbose(void);
/** Whether the run is quiet (-q). */
yboolean y_test_quiet(void);
/** A random number from the run's seed. */
yint32 y_test_rand_int(void);
/** A random number from the run's seed, at least begin and below end. */
yint32 y_test_rand_int_range(yint32 begin, yint32 end);

/** Reports a failed numeric comparison (numtype i, u, x or f) on the test
 * log and aborts. */
void y_assertion_message_cmpnum(const char *domain, const char *file, int line, const char *func,
                                const char *expr, long double arg1, const char *cmp,
                                long double arg2, char numtype) Y_GNUC_NORETURN;
/** Reports a failed string comparison on the test log and aborts. */
void y_assertion_message_cmpstr(const char *domain, const char *file, int line, const char *func,
                                const char *expr, const char *arg1, const char *cmp,
                                const char *arg2) Y_GNUC_NORETURN;

#define y_assert_true(expr)                                           \
  do {                                                                \
    if (!(expr))                                                      \
      y_assertion_message(Y_LOG_DOMAIN, __FILE__, __LINE__, __func__, \
                          "'" #expr "' should be TRUE");              \
  } while (0)
#define y_assert_false(expr)                                          \
  do {                                                                \
    if (expr)                                                         \
      y_assertion_message(Y_LOG_DOMAIN, __FILE__, __LINE__, __func__, \
                          "'" #expr "' should be FALSE");             \
  } while (0)
#define y_assert_cmpint(n1, cmp, n2)                                                               \
  do {                                                                                             \
    yint64 y__n1 = (n1), y__n2 = (n2);                                                             \
    if (!(y__n1 cmp y__n2))                                                                        \
      y_assertion_message_cmpnum(Y_LOG_DOMAIN, __FILE__, __LINE__, __func__, #n1 " " #cmp " " #n2, \
                                 (long double)y__n1, #cmp, (long double)y__n2, 'i');               \
  } while (0)
#define y_assert_cmpuint(n1, cmp, n2)                                                              \
  do {                                                                                             \
    yuint64 y__n1 = (n1), y__n2 = (n2);                                                            \
    if (!(y__n1 cmp y__n2))                                                                        \
      y_assertion_message_cmpnum(Y_LOG_DOMAIN, __FILE__, __LINE__, __func__, #n1 " " #cmp " " #n2, \
                                 (long double)y__n1, #cmp, (long double)y__n2, 'u');               \
  } while (0)
#define y_assert_cmphex(n1, cmp, n2)                                                               \
  do {                                                                                             \
    yuint64 y__n1 = (n1), y__n2 = (n2);                                                            \
    if (!(y__n1 cmp y__n2))                                                                        \
      y_assertion_message_cmpnum(Y_LOG_DOMAIN, __FILE__, __LINE__, __func__, #n1 " " #cmp " " #n2, \
                                 (long double)y__n1, #cmp, (long double)y__n2, 'x');               \
  } while (0)
#define y_assert_cmpfloat(n1, cmp, n2)                                                             \
  do {                                                                                             \
    long double y__n1 = (n1), y__n2 = (n2);                                                        \
    if (!(y__n1 cmp y__n2))                                                                        \
      y_assertion_message_cmpnum(Y_LOG_DOMAIN, __FILE__, __LINE__, __func__, #n1 " " #cmp " " #n2, \
                                 y__n1, #cmp, y__n2, 'f');                                         \
  } while (0)
#define y_assert_cmpstr(s1, cmp, s2)                                                               \
  do {                                                                                             \
    const char *y__s1 = (s1), *y__s2 = (s2);                                                       \
    if (!(y_strcmp0(y__s1, y__s2) cmp 0))                                                          \
      y_assertion_message_cmpstr(Y_LOG_DOMAIN, __FILE__, __LINE__, __func__, #s1 " " #cmp " " #s2, \
                                 y__s1, #cmp, y__s2);                                              \
  } while (0)

/** strcmp that allows NULL, which sorts before every string. */
int y_strcmp0(const char *str1, const char *str2);

/* The decoder side of the binary test log, used by ytester. */
typedef enum {
  Y_TEST_LOG_NONE = 0,
  Y_TEST_LOG_ERROR = 1,
  Y_TEST_LOG_START_BINARY = 2,
  Y_TEST_LOG_LIST_CASE = 3,
  Y_TEST_LOG_SKIP_CASE = 4,
  Y_TEST_LOG_START_CASE = 5,
  Y_TEST_LOG_STOP_CASE = 6,
  Y_TEST_LOG_MIN_RESULT = 7,
  Y_TEST_LOG_MAX_RESULT = 8,
  Y_TEST_LOG_MESSAGE = 9,
  Y_TEST_LOG_START_SUITE = 10,
  Y_TEST_LOG_STOP_SUITE = 11
} YTestLogType;

typedef struct {
  YTestLogType log_type;
  yuint n_strings;
  ychar **strings; /* NULL-terminated */
  yuint n_nums;
  long double *nums;
} YTestLogMsg;

typedef struct _YTestLogBuffer YTestLogBuffer;

/** A new, empty decoder of the binary test log (transfer full). */
YTestLogBuffer *y_test_log_buffer_new(void);
/** Frees the decoder and what it still holds. */
void y_test_log_buffer_free(YTestLogBuffer *tbuffer);
/** Appends n_bytes of the log stream. */
void y_test_log_buffer_push(YTestLogBuffer *tbuffer, yuint n_bytes, const yuint8 *bytes);
/** The next complete message, or NULL (transfer full); free it with
 * y_test_log_msg_free. */
YTestLogMsg *y_test_log_buffer_pop(YTestLogBuffer *tbuffer);
/** Bytes of an incomplete record still waiting for the rest. */
ysize y_test_log_buffer_pending(YTestLogBuffer *tbuffer);
/** Frees a message that y_test_log_buffer_pop returned. */
void y_test_log_msg_free(YTestLogMsg *tmsg);
/** The short name of log_type, as "binary" (transfer none). */
const char *y_test_log_type_name(YTestLogType log_type);

/** Encodes one record and gives its size in *n_bytes (transfer full); free
 * the buffer with free(). */
yuint8 *y_test_log_encode(YTestLogType log_type, yuint n_strings, const char *const *strings,
                          yuint n_nums, const long double *nums, ysize *n_bytes);

Y_END_DECLS

#endif
