// The main loop: contexts, loops and event sources (descriptors, timers,
// idle callbacks, child processes, Unix signals) on top of sd-event.
//
// Single-threaded. Each source gets an id (never 0) that y_source_remove
// takes; a source whose callback returns false is removed. Of the sources
// ready at once, the one with the lowest priority number is dispatched
// first, and one iteration dispatches one source. The y_*_add functions
// attach to the thread-default context (the default context unless another
// was pushed).
#pragma once

#include <ylem/ymainloop.h>
#include <ylem/ytypes.h>

typedef struct sd_event sd_event;

typedef int YPid;

enum : int {
  Y_PRIORITY_HIGH = -100,
  Y_PRIORITY_DEFAULT = 0,
  Y_PRIORITY_HIGH_IDLE = 100,
  Y_PRIORITY_DEFAULT_IDLE = 200,
  Y_PRIORITY_LOW = 300,
};

// The poll(2) condition bits.
enum YIOCondition : unsigned {
  Y_IO_IN = 1,
  Y_IO_PRI = 2,
  Y_IO_OUT = 4,
  Y_IO_ERR = 8,
  Y_IO_HUP = 16,
  Y_IO_NVAL = 32,
};
constexpr YIOCondition operator|(YIOCondition a, YIOCondition b) {
  return static_cast<YIOCondition>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr YIOCondition operator&(YIOCondition a, YIOCondition b) {
  return static_cast<YIOCondition>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}

struct YSource;

// The process's default context; never freed.
YMainContext *y_main_context_default();
YMainContext *y_main_context_new();
YMainContext *y_main_context_ref(YMainContext *context);
// Dropping the last reference destroys the sources still attached.
void y_main_context_unref(YMainContext *context);

// Runs one iteration (context null = default): waits for an event when
// may_block and none is ready, then dispatches one ready source. Returns
// whether a source was dispatched. A call from inside a callback of the
// same context dispatches nothing and returns false.
bool y_main_context_iteration(YMainContext *context, bool may_block);
// Whether a source is ready to be dispatched, without dispatching it.
bool y_main_context_pending(YMainContext *context);
// How many iterations this process has begun, on any context: a cache that
// is not told about changes can check for them once per iteration.
unsigned long y_main_iteration_count();

// The sd-event loop under the context, for attaching sd-bus and the like.
sd_event *y_main_context_get_sd_event(YMainContext *context);

// Makes context the one the y_*_add functions attach to, until popped.
void y_main_context_push_thread_default(YMainContext *context);
void y_main_context_pop_thread_default(YMainContext *context);
// The context y_*_add functions attach to now (borrowed, never null).
YMainContext *y_main_context_get_thread_default();

YSource *y_main_context_find_source_by_id(YMainContext *context, yuint id);

void y_source_set_priority(YSource *source, int priority);
int y_source_get_priority(YSource *source);

// Callbacks. Returning false removes the source.
typedef bool (*YUnixFDSourceFunc)(int fd, YIOCondition condition, ypointer data);
// Runs once, with the raw wait status; the child is reaped right after.
typedef void (*YChildWatchFunc)(YPid pid, int wait_status, ypointer data);

// Watches fd for the conditions (error and hang-up are always reported).
// The descriptor stays the caller's: it is not closed with the source.
yuint y_unix_fd_add_full(int priority, int fd, YIOCondition condition, YUnixFDSourceFunc function,
                         ypointer data, YDestroyNotify notify);
yuint y_unix_fd_add(int fd, YIOCondition condition, YUnixFDSourceFunc function, ypointer data);

// Calls function every interval (first after one interval) until it
// returns false.
yuint y_timeout_add_full(int priority, yuint interval_ms, YSourceFunc function, ypointer data,
                         YDestroyNotify notify);
// Second granularity: the wake-ups may be grouped with others.
yuint y_timeout_add_seconds_full(int priority, yuint interval_s, YSourceFunc function,
                                 ypointer data, YDestroyNotify notify);

// Calls function whenever nothing of a more urgent priority is ready.
yuint y_idle_add_full(int priority, YSourceFunc function, ypointer data, YDestroyNotify notify);

// Watches a child of this process (spawned with Y_SPAWN_DO_NOT_REAP_CHILD)
// until it exits, then reaps exactly that child. Other children are left
// alone. SIGCHLD is blocked from the first watch on; spawned children
// start with an empty signal mask.
yuint y_child_watch_add_full(int priority, YPid pid, YChildWatchFunc function, ypointer data,
                             YDestroyNotify notify);
yuint y_child_watch_add(YPid pid, YChildWatchFunc function, ypointer data);

// Delivers signum (SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGWINCH) to
// function in the loop instead of its default action: the signal is blocked
// while a source exists for it. One source per signal and context.
yuint y_unix_signal_add_full(int priority, int signum, YSourceFunc function, ypointer data,
                             YDestroyNotify notify);
yuint y_unix_signal_add(int signum, YSourceFunc function, ypointer data);
