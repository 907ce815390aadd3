/* A stand-in test program that sends the log records its YTEST_SCRIPT asks
 * for, one command per line, so the runner can be fed anything:
 *   argv FILE        write the argument vector to FILE, one per line
 *   binary / start PATH / stop STATUS / skip PATH / list PATH / message TEXT
 *   error TEXT / min VALUE TEXT / max VALUE TEXT   ("\n" in TEXT is a line feed)
 *   short KIND       a record of KIND with no payload
 *   garbage          bytes that are no record
 *   truncate         the first half of a record, then exit 3
 *   hold             fork a process that keeps the log pipe open for 20 s
 *   crash            abort
 *   exit N           exit with status N */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <ylem.h>

static int log_fd = -1;

static void send_record(YTestLogType type, yuint n_strings, const char *const *strings,
                        yuint n_nums, const long double *nums, int cut) {
  ysize n = 0;
  yuint8 *rec = y_test_log_encode(type, n_strings, strings, n_nums, nums, &n);
  if (log_fd >= 0 && write(log_fd, rec, cut ? n / 2 : n) < 0) exit(9);
  free(rec);
}

static char *unescape(const char *text) {
  char *out = strdup(text), *o = out;
  for (const char *p = text; *p; p++) {
    if (p[0] == '\\' && p[1] == 'n') {
      *o++ = '\n';
      p++;
    } else {
      *o++ = *p;
    }
  }
  *o = 0;
  return out;
}

int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++)
    if (strncmp(argv[i], "--YTestLogFD=", 13) == 0) log_fd = atoi(argv[i] + 13);
  const char *script = getenv("YTEST_SCRIPT");
  char *copy = strdup(script ? script : "");
  for (char *line = strtok(copy, "\n"); line; line = strtok(NULL, "\n")) {
    char *arg = strchr(line, ' ');
    if (arg)
      *arg++ = 0;
    else
      arg = line + strlen(line);
    char *text = unescape(arg);
    const char *strings[2] = {text, "seed-1234"};
    if (!strcmp(line, "argv")) {
      FILE *f = fopen(text, "w");
      for (int i = 0; i < argc; i++) fprintf(f, "%s\n", argv[i]);
      fclose(f);
    } else if (!strcmp(line, "binary")) {
      strings[0] = argv[0];
      send_record(Y_TEST_LOG_START_BINARY, 2, strings, 0, NULL, 0);
    } else if (!strcmp(line, "start")) {
      send_record(Y_TEST_LOG_START_CASE, 1, strings, 0, NULL, 0);
    } else if (!strcmp(line, "stop")) {
      long double nums[3] = {strtold(text, NULL), 0, 0.25L};
      send_record(Y_TEST_LOG_STOP_CASE, 0, NULL, 3, nums, 0);
    } else if (!strcmp(line, "skip")) {
      send_record(Y_TEST_LOG_SKIP_CASE, 1, strings, 0, NULL, 0);
    } else if (!strcmp(line, "list")) {
      send_record(Y_TEST_LOG_LIST_CASE, 1, strings, 0, NULL, 0);
    } else if (!strcmp(line, "message")) {
      send_record(Y_TEST_LOG_MESSAGE, 1, strings, 0, NULL, 0);
    } else if (!strcmp(line, "error")) {
      send_record(Y_TEST_LOG_ERROR, 1, strings, 0, NULL, 0);
    } else if (!strcmp(line, "min") || !strcmp(line, "max")) {
      char *rest = NULL;
      long double nums[1] = {strtold(text, &rest)};
      strings[0] = rest && *rest ? rest + 1 : "";
      send_record(!strcmp(line, "min") ? Y_TEST_LOG_MIN_RESULT : Y_TEST_LOG_MAX_RESULT, 1, strings,
                  1, nums, 0);
    } else if (!strcmp(line, "short")) {
      send_record((YTestLogType)atoi(text), 0, NULL, 0, NULL, 0);
    } else if (!strcmp(line, "garbage")) {
      if (write(log_fd, "this is not a record, just noise", 32) < 0) return 9;
    } else if (!strcmp(line, "truncate")) {
      send_record(Y_TEST_LOG_MESSAGE, 1, strings, 0, NULL, 1);
      return 3;
    } else if (!strcmp(line, "hold")) {
      if (fork() == 0) {
        /* Only the log pipe stays open in the holder. */
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        sleep(20);
        _exit(0);
      }
    } else if (!strcmp(line, "crash")) {
      abort();
    } else if (!strcmp(line, "exit")) {
      return atoi(text);
    }
    free(text);
  }
  free(copy);
  return 0;
}
