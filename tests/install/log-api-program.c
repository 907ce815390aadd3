/* Steers the installed logger as an application does: handlers by domain
 * and level, the default handler replaced and restored, fatal masks (each
 * abort seen from a child process), the program name in default log lines,
 * precondition reports in C spelling (this program's and the libraries')
 * and the printf formats of the sized types. It includes yio/yio.h alone,
 * which brings the core. Prints what it saw; the default handler's lines go
 * to stderr. */
#define _POSIX_C_SOURCE 200809L
#include <yio/yio.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "check.h"

typedef struct {
  char seen[512];
} Capture;

static void capture(const ychar *domain, YLogLevelFlags level, const ychar *message,
                    ypointer data) {
  Capture *capture = data;
  size_t used = strlen(capture->seen);
  snprintf(capture->seen + used, sizeof capture->seen - used, "[%s %s%s %s]", domain ? domain : "-",
           (level & Y_LOG_LEVEL_WARNING) ? "warning" : "other",
           (level & Y_LOG_FLAG_FATAL) ? " fatal" : "", message);
}

static int guarded(const char *name) {
  y_return_val_if_fail(name != NULL, -1);
  return 0;
}

/* How a child that logged one message at level in domain ended: "exit N" or
 * "signal N". always and domain_mask are set in the child first. */
static void report_child(const char *what, YLogLevelFlags always, const char *mask_domain,
                         YLogLevelFlags domain_mask, const char *domain, YLogLevelFlags level) {
  int status = 0;
  pid_t pid;
  fflush(stdout);
  pid = fork();
  if (pid == 0) {
    y_log_set_always_fatal(always);
    y_log_set_fatal_mask(mask_domain, domain_mask);
    y_log(domain, level, "%s", what);
    _exit(0);
  }
  CHECK(pid > 0 && waitpid(pid, &status, 0) == pid);
  if (WIFSIGNALED(status))
    printf("%s: signal %d\n", what, WTERMSIG(status));
  else
    printf("%s: exit %d\n", what, WEXITSTATUS(status));
}

int main(void) {
  Capture app = {""}, fallback = {""};
  yuint warnings, messages;
  YLogFunc previous;

  CHECK(y_get_prgname() == NULL);
  y_set_prgname("log-api");
  CHECK(strcmp(y_get_prgname(), "log-api") == 0);
  y_log("app", Y_LOG_LEVEL_WARNING, "to the default handler");

  /* Handlers by domain and level; what none takes goes to the default handler. */
  warnings = y_log_set_handler("app", Y_LOG_LEVEL_WARNING | Y_LOG_LEVEL_CRITICAL, capture, &app);
  messages = y_log_set_handler("app", Y_LOG_LEVEL_MESSAGE, capture, &fallback);
  CHECK(warnings != 0 && messages != 0 && warnings != messages);
  previous = y_log_set_default_handler(capture, &fallback);
  CHECK(previous == y_log_default_handler);
  y_log("app", Y_LOG_LEVEL_WARNING, "w%d", 1);
  y_log("app", Y_LOG_LEVEL_MESSAGE, "m%d", 1);
  y_log("other", Y_LOG_LEVEL_WARNING, "o%d", 1);
  y_log(NULL, Y_LOG_LEVEL_WARNING, "n%d", 1);
  y_log_remove_handler("app", warnings);
  y_log("app", Y_LOG_LEVEL_WARNING, "w%d", 2);
  y_log_remove_handler("app", messages);
  CHECK(y_log_set_default_handler(NULL, NULL) == capture);
  printf("app: %s\n", app.seen);
  printf("fallback: %s\n", fallback.seen);

  /* Precondition reports quote the C expression, from this program's check
   * and from the library's own. */
  CHECK(guarded(NULL) == -1);
  CHECK(y_log_set_handler("app", Y_LOG_LEVEL_WARNING, NULL, NULL) == 0);
  CHECK(!y_settings_get_boolean(NULL, "volume"));

  /* Fatal masks: a critical aborts in the masked domain only; the always
   * fatal mask reaches every domain; the error level always aborts. */
  report_child("critical in app", Y_LOG_LEVEL_ERROR, "app", Y_LOG_LEVEL_CRITICAL, "app",
               Y_LOG_LEVEL_CRITICAL);
  report_child("critical in other", Y_LOG_LEVEL_ERROR, "app", Y_LOG_LEVEL_CRITICAL, "other",
               Y_LOG_LEVEL_CRITICAL);
  report_child("warning always fatal", Y_LOG_LEVEL_WARNING, "app", 0, "other", Y_LOG_LEVEL_WARNING);
  report_child("error", 0, "app", 0, NULL, Y_LOG_LEVEL_ERROR);

  printf("int64 %" Y_INT64_FORMAT ", uint64 %" Y_UINT64_FORMAT ", size %" Y_SIZE_FORMAT
         ", ssize %" Y_SSIZE_FORMAT "\n",
         (yint64)-5000000000LL, (yuint64)18446744073709551615ULL, (ysize)4096, (yssize)-12);
  printf("%s\n", failures ? "FAILED" : "done");
  return failures ? 1 : 0;
}
