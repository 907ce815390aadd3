// The main loop: contexts, loops and event sources (descriptors, timers,
// idle callbacks, child processes, Unix signals) on top of sd-event.
//
// The C interface is <ylem/ymainloop.h>; this adds what the platform uses
// beyond it, and forms of the add functions whose callbacks return a C++
// bool. Single-threaded. The y_*_add functions attach to the thread-default
// context (the default context unless another was pushed).
#pragma once

#include "ylem/private-abi.h"
#include <ylem/ymainloop.h>
#include <ylem/ytypes.h>

typedef struct sd_event sd_event;

constexpr YIOCondition operator|(YIOCondition a, YIOCondition b) {
  return static_cast<YIOCondition>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr YIOCondition operator&(YIOCondition a, YIOCondition b) {
  return static_cast<YIOCondition>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}

struct YSource;

// How many iterations this process has begun, on any context: a cache that
// is not told about changes can check for them once per iteration.
unsigned long y_main_iteration_count() Y_PRIVATE_ABI(y__main_iteration_count);

// The sd-event loop under the context, for attaching sd-bus and the like.
// Its own sources are dispatched while the context polls, in sd-event's
// order, before the context's one source of the iteration. sd-event cannot
// poll from inside their callbacks: a loop run there returns at once with a
// critical report.
sd_event *y_main_context_get_sd_event(YMainContext *context)
    Y_PRIVATE_ABI(y__main_context_get_sd_event);

// The context y_*_add functions attach to now (borrowed, never null).
YMainContext *y_main_context_get_thread_default();

YSource *y_main_context_find_source_by_id(YMainContext *context, yuint id);

void y_source_set_priority(YSource *source, int priority);
int y_source_get_priority(YSource *source);

// Second granularity: the wake-ups may be grouped with others.
yuint y_timeout_add_seconds_full(int priority, yuint interval_s, YSourceFunc function,
                                 ypointer data, YDestroyNotify notify);

// Watches a child of this process (spawned with Y_SPAWN_DO_NOT_REAP_CHILD)
// until it exits, then reaps exactly that child. Other children are left
// alone. SIGCHLD is blocked from the first watch on; spawned children
// start with an empty signal mask.
yuint y_child_watch_add_full(int priority, YPid pid, YChildWatchFunc function, ypointer data,
                             YDestroyNotify notify);

yuint y_unix_signal_add_full(int priority, int signum, YSourceFunc function, ypointer data,
                             YDestroyNotify notify);

// ---- the add functions for callbacks that return bool

typedef bool (*YSourceBoolFunc)(ypointer data);
typedef bool (*YUnixFDBoolFunc)(int fd, YIOCondition condition, ypointer data);

namespace ylem_loop {

// A bool callback travels as the data of a C callback that calls it; the
// destroy notification frees the pair and passes the user's on.
template <typename F>
struct BoolCall {
  F function;
  ypointer data;
  YDestroyNotify notify;
};

template <typename F>
void free_bool_call(ypointer call) {
  auto *c = static_cast<BoolCall<F> *>(call);
  if (c->notify) c->notify(c->data);
  delete c;
}

inline yboolean call_source(ypointer call) {
  auto *c = static_cast<BoolCall<YSourceBoolFunc> *>(call);
  return c->function(c->data) ? TRUE : FALSE;
}

inline yboolean call_fd(int fd, YIOCondition condition, ypointer call) {
  auto *c = static_cast<BoolCall<YUnixFDBoolFunc> *>(call);
  return c->function(fd, condition, c->data) ? TRUE : FALSE;
}

// Calls add(callback, call data, notify) with the bool callback wrapped; a
// null callback goes through as null, for the add function to refuse.
template <typename F, typename C, typename Add>
yuint add_bool(F function, C call, ypointer data, YDestroyNotify notify, Add add) {
  if (!function) return add(C(nullptr), data, notify);
  return add(call, new BoolCall<F>{function, data, notify}, free_bool_call<F>);
}

}  // namespace ylem_loop

inline yuint y_timeout_add_full(int priority, yuint interval_ms, YSourceBoolFunc function,
                                ypointer data, YDestroyNotify notify) {
  return ylem_loop::add_bool(function, ylem_loop::call_source, data, notify,
                             [&](YSourceFunc f, ypointer d, YDestroyNotify n) {
                               return y_timeout_add_full(priority, interval_ms, f, d, n);
                             });
}

inline yuint y_timeout_add(yuint interval_ms, YSourceBoolFunc function, ypointer data) {
  return y_timeout_add_full(Y_PRIORITY_DEFAULT, interval_ms, function, data, nullptr);
}

inline yuint y_timeout_add_seconds_full(int priority, yuint interval_s, YSourceBoolFunc function,
                                        ypointer data, YDestroyNotify notify) {
  return ylem_loop::add_bool(function, ylem_loop::call_source, data, notify,
                             [&](YSourceFunc f, ypointer d, YDestroyNotify n) {
                               return y_timeout_add_seconds_full(priority, interval_s, f, d, n);
                             });
}

inline yuint y_idle_add_full(int priority, YSourceBoolFunc function, ypointer data,
                             YDestroyNotify notify) {
  return ylem_loop::add_bool(function, ylem_loop::call_source, data, notify,
                             [&](YSourceFunc f, ypointer d, YDestroyNotify n) {
                               return y_idle_add_full(priority, f, d, n);
                             });
}

inline yuint y_idle_add(YSourceBoolFunc function, ypointer data) {
  return y_idle_add_full(Y_PRIORITY_DEFAULT_IDLE, function, data, nullptr);
}

inline yuint y_unix_fd_add_full(int priority, int fd, YIOCondition condition,
                                YUnixFDBoolFunc function, ypointer data, YDestroyNotify notify) {
  return ylem_loop::add_bool(function, ylem_loop::call_fd, data, notify,
                             [&](YUnixFDSourceFunc f, ypointer d, YDestroyNotify n) {
                               return y_unix_fd_add_full(priority, fd, condition, f, d, n);
                             });
}

inline yuint y_unix_fd_add(int fd, YIOCondition condition, YUnixFDBoolFunc function,
                           ypointer data) {
  return y_unix_fd_add_full(Y_PRIORITY_DEFAULT, fd, condition, function, data, nullptr);
}

inline yuint y_unix_signal_add_full(int priority, int signum, YSourceBoolFunc function,
                                    ypointer data, YDestroyNotify notify) {
  return ylem_loop::add_bool(function, ylem_loop::call_source, data, notify,
                             [&](YSourceFunc f, ypointer d, YDestroyNotify n) {
                               return y_unix_signal_add_full(priority, signum, f, d, n);
                             });
}

inline yuint y_unix_signal_add(int signum, YSourceBoolFunc function, ypointer data) {
  return y_unix_signal_add_full(Y_PRIORITY_DEFAULT, signum, function, data, nullptr);
}
