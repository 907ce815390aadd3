/* The main loop through the installed C interface alone: the order of
 * sources ready together, each kind of source (a pipe, a child that exits,
 * a signal raised before the loop runs), nested loops, removal from
 * callbacks and destroy notifications. Prints "ok ..." per part and
 * "FAILED ..." for a failed check; the exit status counts the failures. */
#define _POSIX_C_SOURCE 200809L

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <ylem.h>

static int failures = 0;

/* Records a failure and returns, so later checks still run and the final count covers them all. */
static void check(int ok, const char *what) {
  if (!ok) {
    printf("FAILED %s\n", what);
    failures++;
  }
}

/* Splits the time because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000
   ns. No source runs during the sleep, so timers added before it come due together. */
static void sleep_ms(long ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = (ms % 1000) * 1000000L;
  nanosleep(&ts, NULL);
}

/* Dispatches without blocking until nothing is ready. The guard ends the loop after at most 101
   iterations, so a source that keeps itself ready fails a check instead of hanging the program. */
static void run_all_ready(void) {
  int guard = 0;
  while (y_main_context_iteration(NULL, FALSE) && guard++ < 100) {
  }
}

/* ---- order */

static char order[16];

/* Appends the first character of data to order, so the string records the order of dispatch. It
   keeps at most 15 characters and drops the rest. Removing itself means each source leaves one
   mark. */
static yboolean note(ypointer data) {
  size_t n = strlen(order);
  if (n + 1 < sizeof order) {
    order[n] = *(const char *)data;
    order[n + 1] = '\0';
  }
  return Y_SOURCE_REMOVE;
}

static void test_order(void) {
  order[0] = '\0';
  y_timeout_add(20, note, "a");
  y_timeout_add(30, note, "b");
  y_timeout_add(10, note, "c");
  /* Longer than the largest interval, so all three timers are overdue before the first iteration.
     Deadlines of 10, 20 and 30 ms then give "cab", while the order of adding would give "abc". */
  sleep_ms(50);
  run_all_ready();
  check(strcmp(order, "cab") == 0, "timeouts due together run by deadline");

  order[0] = '\0';
  y_idle_add(note, "1");
  y_idle_add(note, "2");
  y_idle_add(note, "3");
  y_idle_add(note, "4");
  run_all_ready();
  check(strcmp(order, "1234") == 0, "idles of one priority run in the order added");

  /* The sources are added as l, i, h, d, H, the exact reverse of the expected order, so only
     priority can produce "Hdhil". The 5 ms sleep lets the 1 ms timer compete with the idles. */
  order[0] = '\0';
  y_idle_add_full(Y_PRIORITY_LOW, note, "l", NULL);
  y_idle_add_full(Y_PRIORITY_DEFAULT_IDLE, note, "i", NULL);
  y_idle_add_full(Y_PRIORITY_HIGH_IDLE, note, "h", NULL);
  y_timeout_add_full(Y_PRIORITY_DEFAULT, 1, note, "d", NULL);
  y_idle_add_full(Y_PRIORITY_HIGH, note, "H", NULL);
  sleep_ms(5);
  run_all_ready();
  check(strcmp(order, "Hdhil") == 0, "lower priority numbers run first");
  printf("ok order of sources ready together\n");
}

/* ---- a pipe */

struct PipeState {
  char data[16];
  size_t length;
  int hang_up;
  int notified;
  YMainLoop *loop;
};

/* Each call reads at most 8 bytes after those already stored. If data and hang-up are reported
   together, n is positive and the source stays. Only a call that gets no bytes ends the loop, so
   "ping" first makes length 4 and a later call sees the end. */
static yboolean on_pipe(int fd, YIOCondition condition, ypointer data) {
  struct PipeState *state = data;
  ssize_t n = 0;
  if (condition & Y_IO_IN) n = read(fd, state->data + state->length, 8);
  if (n > 0) state->length += (size_t)n;
  if (n == 0 && (condition & (Y_IO_HUP | Y_IO_ERR))) {
    state->hang_up = 1;
    y_main_loop_quit(state->loop);
    return Y_SOURCE_REMOVE;
  }
  return Y_SOURCE_CONTINUE;
}

static void pipe_notified(ypointer data) { ((struct PipeState *)data)->notified++; }

/* Closes the write end after writing, which is what lets the reader see a hang-up once the four
   bytes are drained. data points at the caller's descriptor, which must outlive the timer. */
static yboolean write_and_close(ypointer data) {
  int fd = *(int *)data;
  check(write(fd, "ping", 4) == 4, "write to the pipe");
  close(fd);
  return Y_SOURCE_REMOVE;
}

/* Time limit for the tests that block in y_main_loop_run: it turns an event that never arrives
   into a counted failure. data is the loop to quit. */
static yboolean give_up(ypointer data) {
  printf("FAILED the loop waited too long\n");
  failures++;
  y_main_loop_quit(data);
  return Y_SOURCE_REMOVE;
}

static void test_pipe(void) {
  int fds[2];
  struct PipeState state;
  YMainLoop *loop = y_main_loop_new(NULL, FALSE);
  yuint guard, writable;
  memset(&state, 0, sizeof state);
  check(pipe(fds) == 0, "pipe");
  state.loop = loop;
  y_unix_fd_add_full(Y_PRIORITY_DEFAULT, fds[0], Y_IO_IN | Y_IO_PRI, on_pipe, &state,
                     pipe_notified);
  y_timeout_add(5, write_and_close, &fds[1]);
  guard = y_timeout_add_seconds(5, give_up, state.loop);
  y_main_loop_run(state.loop);
  check(state.length == 4 && memcmp(state.data, "ping", 4) == 0, "the pipe's data arrived");
  check(state.hang_up, "the hang-up arrived");
  /* Checked before any explicit removal, so the one notification comes from on_pipe returning
     Y_SOURCE_REMOVE. */
  check(state.notified == 1, "the pipe source was notified once");
  y_source_remove(guard);
  close(fds[0]);

  /* A descriptor that is writable at once. */
  check(pipe(fds) == 0, "pipe");
  /* This also clears state.loop, which is why the loop is held in a local variable for the final
     unref. on_pipe does not need it here: with only Y_IO_OUT reported it neither reads nor quits,
     and the source stays until it is removed below. */
  memset(&state, 0, sizeof state);
  writable =
      y_unix_fd_add_full(Y_PRIORITY_DEFAULT, fds[1], Y_IO_OUT, on_pipe, &state, pipe_notified);
  check(y_main_context_pending(NULL), "a writable pipe is pending");
  check(y_main_context_iteration(NULL, FALSE), "a writable pipe is dispatched");
  check(y_source_remove(writable) && state.notified == 1, "removing notifies once");
  close(fds[0]);
  close(fds[1]);
  y_main_loop_unref(loop);
  printf("ok a pipe's data and hang-up\n");
}

/* ---- a child */

struct ChildState {
  YPid pid;
  int status;
  int calls;
  YMainLoop *loop;
};

static void on_child(YPid pid, int wait_status, ypointer data) {
  struct ChildState *state = data;
  state->pid = pid;
  state->status = wait_status;
  state->calls++;
  y_main_loop_quit(state->loop);
}

static void test_child(void) {
  struct ChildState state;
  yuint guard;
  int status;
  memset(&state, 0, sizeof state);
  state.loop = y_main_loop_new(NULL, FALSE);
  state.pid = fork();
  /* _exit skips the stdio flush, so output still buffered in the parent is not printed a second
     time by the child. */
  if (state.pid == 0) _exit(3);
  check(y_child_watch_add(state.pid, on_child, &state) != 0, "watch the child");
  guard = y_timeout_add_seconds(5, give_up, state.loop);
  y_main_loop_run(state.loop);
  check(state.calls == 1, "the child watch ran once");
  check(WIFEXITED(state.status) && WEXITSTATUS(state.status) == 3, "the child's exit status");
  /* With WNOHANG, a child still running would give 0 and an uncollected one its pid. -1 means no
     such child is left, because the watch has already collected it. */
  check(waitpid(state.pid, &status, WNOHANG) == -1, "the child was reaped");
  y_source_remove(guard);
  y_main_loop_unref(state.loop);
  printf("ok a child's exit status\n");
}

/* ---- a signal */

static int signals_seen = 0;

static yboolean on_signal(ypointer data) {
  signals_seen++;
  y_main_loop_quit(data);
  return Y_SOURCE_CONTINUE;
}

static void test_signal(void) {
  YMainLoop *loop = y_main_loop_new(NULL, FALSE);
  /* Must come before raise: the default action of SIGUSR1 would end the process. */
  yuint id = y_unix_signal_add(SIGUSR1, on_signal, loop);
  yuint guard = y_timeout_add_seconds(5, give_up, loop);
  check(id != 0, "watch SIGUSR1");
  raise(SIGUSR1); /* before the loop runs: it waits, blocked */
  y_main_loop_run(loop);
  check(signals_seen == 1, "the signal raised before the loop arrived once");
  y_source_remove(guard);
  /* on_signal returned Y_SOURCE_CONTINUE, so the source is still there and its removal must
     succeed. */
  check(y_source_remove(id), "remove the signal source");
  y_main_loop_unref(loop);
  printf("ok a signal raised before the loop runs\n");
}

/* ---- nesting and removal */

struct Nest {
  YMainLoop *inner;
  int outer_calls;
  int other_calls;
  yuint victim;
  int victim_calls;
  int victim_notified;
};

static yboolean quit_inner(ypointer data) {
  y_main_loop_quit(((struct Nest *)data)->inner);
  return Y_SOURCE_REMOVE;
}

static yboolean other(ypointer data) {
  ((struct Nest *)data)->other_calls++;
  return Y_SOURCE_REMOVE;
}

/* Runs a second loop on the same context from inside a callback. The low priority idle gets its
   turn while the inner loop waits for the 5 ms timer that quits it. This idle source is still
   being dispatched meanwhile, and the caller checks that it was not entered again. */
static yboolean modal(ypointer data) {
  struct Nest *nest = data;
  nest->outer_calls++;
  nest->inner = y_main_loop_new(NULL, FALSE);
  y_idle_add_full(Y_PRIORITY_LOW, other, nest, NULL);
  y_timeout_add(5, quit_inner, nest);
  y_main_loop_run(nest->inner);
  check(nest->other_calls == 1, "the nested loop ran the other sources");
  y_main_loop_unref(nest->inner);
  return Y_SOURCE_REMOVE;
}

static yboolean victim(ypointer data) {
  ((struct Nest *)data)->victim_calls++;
  return Y_SOURCE_CONTINUE;
}

static void victim_notified(ypointer data) { ((struct Nest *)data)->victim_notified++; }

static yboolean remove_victim(ypointer data) {
  struct Nest *nest = data;
  check(y_source_remove(nest->victim), "remove another source from a callback");
  return Y_SOURCE_REMOVE;
}

static yboolean keep_with_256(ypointer data) {
  (*(int *)data)++;
  return 256;
}

static void test_nesting_and_removal(void) {
  struct Nest nest;
  int calls = 0;
  yuint kept;
  memset(&nest, 0, sizeof nest);
  y_idle_add(modal, &nest);
  run_all_ready();
  check(nest.outer_calls == 1, "the waiting callback ran once");

  nest.victim = y_idle_add_full(Y_PRIORITY_DEFAULT, victim, &nest, victim_notified);
  /* The higher priority puts remove_victim ahead of victim although it is added later. victim
     never removes itself, so if it ran first its call count would no longer be 0. */
  y_idle_add_full(Y_PRIORITY_HIGH, remove_victim, &nest, NULL);
  run_all_ready();
  check(nest.victim_calls == 0 && nest.victim_notified == 1,
        "a source removed by another callback never runs and is notified once");

  /* The low eight bits of 256 are zero, so a result narrowed to one byte would read as FALSE and
     calls would stop at 1. Two single iterations are used because this source is ready every time. */
  kept = y_idle_add(keep_with_256, &calls);
  y_main_context_iteration(NULL, FALSE);
  y_main_context_iteration(NULL, FALSE);
  check(calls == 2, "any value but FALSE keeps a source");
  y_source_remove(kept);
  printf("ok nested loops and removal from callbacks\n");
}

/* ---- contexts and destroy notifications */

static int notified = 0;
static void count_notify(ypointer data) {
  (void)data;
  notified++;
}

static yboolean continue_forever(ypointer data) {
  (void)data;
  return Y_SOURCE_CONTINUE;
}

/* Asks to be called again after the first call (1 < 2) and stops after the second (2 < 2 is
   false), so a finished run leaves the counter at 2. */
static yboolean twice(ypointer data) { return ++*(int *)data < 2; }

static void test_contexts(void) {
  YMainContext *context = y_main_context_new();
  /* A second reference to the same context, so the two unrefs below can show that only the last
     one destroys its sources. */
  YMainContext *same = y_main_context_ref(context);
  int invoked = 0;
  check(y_main_context_default() != NULL && y_main_context_default() != context,
        "a new context is not the default one");

  /* The source goes to whichever context is the thread default when it is added, so the push must
     come before y_idle_add_full and the pop straight after it. */
  y_main_context_push_thread_default(context);
  y_idle_add_full(Y_PRIORITY_DEFAULT, continue_forever, NULL, count_notify);
  y_main_context_pop_thread_default(context);
  /* Holds only if the earlier tests left no ready source on the default context, which they all
     share. */
  check(!y_main_context_pending(NULL), "the source is not on the default context");
  check(y_main_context_iteration(context, FALSE), "the new context runs its source");

  y_main_context_invoke(NULL, twice, &invoked);
  check(invoked == 2, "invoke on the thread-default context runs at once");
  invoked = 0;
  y_main_context_invoke(context, twice, &invoked);
  check(invoked == 0, "invoke on another context waits for it");
  /* continue_forever keeps this context ready without end, so the loop must stop on the counter
     and not wait for the context to run dry. */
  while (invoked < 2 && y_main_context_iteration(context, FALSE)) {
  }
  check(invoked == 2, "the other context runs the invoked function");

  y_main_context_unref(same);
  check(notified == 0, "a context that is still referenced keeps its sources");
  y_main_context_unref(context);
  check(notified == 1, "freeing the context notifies its source once");

  /* The count still holds the notification from the freed context, so it is cleared before the
     next source is measured. */
  notified = 0;
  y_timeout_add_full(Y_PRIORITY_DEFAULT, 1, note, "x", count_notify);
  sleep_ms(5);
  run_all_ready();
  check(notified == 1, "a source that returned Y_SOURCE_REMOVE is notified once");
  printf("ok contexts and destroy notifications\n");
}

int main(void) {
  test_order();
  test_pipe();
  test_child();
  test_signal();
  test_nesting_and_removal();
  test_contexts();
  return failures;
}
