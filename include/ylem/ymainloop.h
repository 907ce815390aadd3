/* The main loop for applications: a loop runs the sources attached to its
 * context (NULL: the default context) until it is quit. Sources are
 * identified by ids (never 0); a source whose callback returns
 * Y_SOURCE_REMOVE is removed. Of the sources ready at the same time, the one
 * of the lowest priority number runs first, then timeouts by deadline, then
 * the one added first; one iteration runs one source. Single-threaded. */
#ifndef YLEM_YMAINLOOP_H
#define YLEM_YMAINLOOP_H

#include <ylem/ytypes.h>

Y_BEGIN_DECLS

/** A set of sources that one loop (or nested loops) runs. */
typedef struct YMainContext YMainContext;
/** Runs a context's sources until it is quit. */
typedef struct YMainLoop YMainLoop;

/** A process id, as fork() returns it. */
typedef int YPid;

/** More urgent than the default (a lower number is more urgent). */
#define Y_PRIORITY_HIGH (-100)
/** The priority of timeouts, descriptors, children and signals. */
#define Y_PRIORITY_DEFAULT 0
/** An idle source more urgent than the default idle one. */
#define Y_PRIORITY_HIGH_IDLE 100
/** The priority of y_idle_add. */
#define Y_PRIORITY_DEFAULT_IDLE 200
/** Less urgent than everything above. */
#define Y_PRIORITY_LOW 300

/** A source callback returns this to keep its source. */
#define Y_SOURCE_CONTINUE TRUE
/** A source callback returns this to remove its source. */
#define Y_SOURCE_REMOVE FALSE

/** The poll(2) conditions of a descriptor. */
typedef enum YIOCondition {
  Y_IO_IN = 1,
  Y_IO_PRI = 2,
  Y_IO_OUT = 4,
  Y_IO_ERR = 8,
  Y_IO_HUP = 16,
  Y_IO_NVAL = 32
} YIOCondition;

/** A callback of a timeout, idle or Unix signal source; returning
 * Y_SOURCE_REMOVE (FALSE) removes the source, any other value keeps it. */
typedef yboolean (*YSourceFunc)(ypointer data);
/** A callback of a descriptor source, with the conditions that hold. */
typedef yboolean (*YUnixFDSourceFunc)(int fd, YIOCondition condition, ypointer data);
/** Called once when a watched child exits, with its raw wait status (as
 * waitpid(2) gives it; WIFEXITED and the like read it). */
typedef void (*YChildWatchFunc)(YPid pid, int wait_status, ypointer data);

/** The process's default context, never freed (transfer none). */
YMainContext *y_main_context_default(void);
/** A new context without sources; release with y_main_context_unref (transfer full). */
YMainContext *y_main_context_new(void);
/** Adds a reference to context and returns it (transfer full). */
YMainContext *y_main_context_ref(YMainContext *context);
/** Drops a reference; the last one removes the sources still attached. */
void y_main_context_unref(YMainContext *context);
/** Runs one iteration of context (NULL: the default): waits for an event
 * when may_block and none is ready, then runs one ready source. Returns
 * whether something ran. May be called from a callback (it nests). */
yboolean y_main_context_iteration(YMainContext *context, yboolean may_block);
/** Whether a source of context (NULL: the default) is ready, without running it. */
yboolean y_main_context_pending(YMainContext *context);
/** Calls function at once, until it returns Y_SOURCE_REMOVE, when context
 * (NULL: the default) is the thread-default context or is running a
 * callback; otherwise attaches an idle source of default priority to it. */
void y_main_context_invoke(YMainContext *context, YSourceFunc function, ypointer data);
/** Makes context (NULL: the default) the one that the y_*_add functions
 * attach to, until y_main_context_pop_thread_default. */
void y_main_context_push_thread_default(YMainContext *context);
/** Undoes the latest y_main_context_push_thread_default of context. */
void y_main_context_pop_thread_default(YMainContext *context);

/** A new loop over context (NULL: the default context); is_running as if
 * y_main_loop_run had been called. Release with y_main_loop_unref (transfer full). */
YMainLoop *y_main_loop_new(YMainContext *context, yboolean is_running);
/** Adds a reference to loop and returns it (transfer full). */
YMainLoop *y_main_loop_ref(YMainLoop *loop);
/** Drops a reference to loop. */
void y_main_loop_unref(YMainLoop *loop);
/** Runs the loop's context until y_main_loop_quit; called from a callback it
 * runs a nested loop over the same context until this loop is quit. */
void y_main_loop_run(YMainLoop *loop);
/** Makes y_main_loop_run return (also when called from a callback). */
void y_main_loop_quit(YMainLoop *loop);
/** Whether the loop runs (or was created running and not yet quit). */
yboolean y_main_loop_is_running(YMainLoop *loop);

/** Calls function every interval_ms milliseconds (the first time after one
 * interval) until it returns Y_SOURCE_REMOVE. Returns the source id. */
yuint y_timeout_add(yuint interval_ms, YSourceFunc function, ypointer data);
/** y_timeout_add at a priority; notify (if not NULL) is called with data
 * once when the source goes. */
yuint y_timeout_add_full(int priority, yuint interval_ms, YSourceFunc function, ypointer data,
                         YDestroyNotify notify);
/** A timeout of whole seconds, whose wake-ups may be grouped with others. */
yuint y_timeout_add_seconds(yuint interval_s, YSourceFunc function, ypointer data);
/** Calls function whenever nothing more urgent is ready, until it returns
 * Y_SOURCE_REMOVE. Priority Y_PRIORITY_DEFAULT_IDLE. */
yuint y_idle_add(YSourceFunc function, ypointer data);
/** y_idle_add at a priority, with a destroy notification (or NULL). */
yuint y_idle_add_full(int priority, YSourceFunc function, ypointer data, YDestroyNotify notify);
/** Calls function while fd has one of the conditions (Y_IO_ERR and Y_IO_HUP
 * are always reported), until it returns Y_SOURCE_REMOVE. The descriptor
 * stays the caller's. */
yuint y_unix_fd_add_full(int priority, int fd, YIOCondition condition, YUnixFDSourceFunc function,
                         ypointer data, YDestroyNotify notify);
/** Calls function once when the child pid of this process exits, then reaps
 * that child (and no other). Returns 0 when pid is not a child of ours. */
yuint y_child_watch_add(YPid pid, YChildWatchFunc function, ypointer data);
/** Delivers signum (SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2 or SIGWINCH)
 * to function in the loop instead of its default action: the signal is
 * blocked while a source exists for it, so one that arrives before the loop
 * runs is delivered when it does. */
yuint y_unix_signal_add(int signum, YSourceFunc function, ypointer data);
/** Removes the source with this id (its notification runs); FALSE, with a
 * critical report, when there is none. */
yboolean y_source_remove(yuint id);

Y_END_DECLS

#endif
