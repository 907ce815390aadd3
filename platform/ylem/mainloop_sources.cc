// The basic sources: descriptors, timers, idle callbacks, children, signals.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ylem/fd.h"
#include "ylem/log.h"
#include "ylem/mainloop.h"
#include "ylem/mainloop_private.h"

using namespace ylem_loop;

namespace {

// Finishes an add: a failed sd-event call abandons the record.
yuint finish(YSource *source, YMainContext *context, int r, const char *what) {
  // A negative r ends here with id 0. Past this line event_source is set, which the priority call
  // needs, and attach comes last so that the id stands for a source already set up.
  if (r < 0) return abandon(source, what, r);
  y__sd_event_source_set_priority(source->event_source, source->priority);
  return attach(source, context);
}

// T must derive from YSource. Only the fields common to the source kinds are filled in here; the
// caller sets the function and the kind's own fields before handing the record to sd-event.
template <typename T>
T *make(int priority, ypointer data, YDestroyNotify notify) {
  T *source = new T;
  source->priority = priority;
  source->data = data;
  source->notify = notify;
  return source;
}

// ---- descriptors

struct FdSource : YSource {
  YUnixFDSourceFunc function = nullptr;
  // The descriptor the caller passed. The callback gets this number even when events arrive
  // through own_fd, and it stays the caller's to close.
  int fd = -1;
  Fd own_fd;  // a duplicate, when the loop already watched this fd
  // The event source goes before the copy is closed. The copy shares its open file with the
  // caller's descriptor, so closing it first would leave the epoll entry alive. The unref returns
  // null, which clears the field.
  void detach() override {
    if (event_source) event_source = y__sd_event_source_unref(event_source);
    own_fd.reset();
  }
};

int on_fd(sd_event_source *, int, uint32_t revents, void *userdata) {
  auto *source = static_cast<FdSource *>(userdata);
  // The callback may remove this source, and settle still reads its destroyed flag afterwards, so
  // the record must outlive the call.
  DispatchGuard guard(source);
  bool keep = source->function(source->fd, static_cast<YIOCondition>(revents), source->data);
  settle(source, keep);
  // A negative return would make sd-event disable the source. The callback's wish to stop is
  // carried out by settle instead.
  return 0;
}

// ---- timers and idle callbacks

struct TimeoutSource : YSource {
  YSourceFunc function = nullptr;
  uint64_t interval_us = 0;
};

int on_timeout(sd_event_source *event_source, uint64_t, void *userdata) {
  auto *source = static_cast<TimeoutSource *>(userdata);
  DispatchGuard guard(source);
  bool keep = source->function(source->data);
  // sd-event timers fire once, so a kept one is given a new deadline and enabled again. The
  // deadline is counted afresh from the loop's time, not from the old deadline, so missed periods
  // do not pile up. A source removed in its own callback must not be armed again.
  if (keep && !source->destroyed) {
    y__sd_event_source_set_time_relative(event_source, source->interval_us);
    y__sd_event_source_set_enabled(event_source, SD_EVENT_ONESHOT);
  }
  settle(source, keep);
  return 0;
}

// Both timeout families end here, with interval and accuracy in microseconds. The accuracy is how
// late sd-event may fire in order to group wakeups; 0 would select its default of 250 ms, hence
// the 1 passed for millisecond timers.
yuint add_timeout(int priority, uint64_t interval_us, uint64_t accuracy_us, YSourceFunc function,
                  ypointer data, YDestroyNotify notify) {
  y_return_val_if_fail(function != nullptr, 0);
  auto *source = make<TimeoutSource>(priority, data, notify);
  source->function = function;
  source->interval_us = interval_us;
  YMainContext *context = current_context();
  int r = y__sd_event_add_time_relative(event_of(context), &source->event_source, CLOCK_MONOTONIC,
                                        interval_us, accuracy_us, on_timeout, source);
  return finish(source, context, r, "timeout");
}

// Declared early because IdleSource::arm names it, while its body needs the complete IdleSource.
int on_idle(sd_event_source *, void *userdata);

struct IdleSource : YSource {
  YSourceFunc function = nullptr;
  // Runs either at once from y_idle_add_full or later, when the context makes its sd_event. The
  // later path does not pass through finish, so the priority has to be set here as well.
  int arm(sd_event *event) override {
    int r = y__sd_event_add_defer(event, &event_source, on_idle, this);
    if (r < 0) return r;
    y__sd_event_source_set_priority(event_source, priority);
    // A defer source starts as one-shot. ON keeps it ready on each pass until settle or a removal
    // destroys it.
    return y__sd_event_source_set_enabled(event_source, SD_EVENT_ON);
  }
};

int on_idle(sd_event_source *, void *userdata) {
  auto *source = static_cast<IdleSource *>(userdata);
  DispatchGuard guard(source);
  settle(source, source->function(source->data));
  return 0;
}

// ---- children

struct ChildSource : YSource {
  YChildWatchFunc function = nullptr;
  YPid pid = 0;
};

// Rebuilds the status word that waitpid would give, so callers can use WIFEXITED and its
// relatives. Exit code 7 becomes 7 << 8 = 1792, death by signal 15 stays 15, and signal 11 with a
// core dump becomes 11 | 0x80 = 139.
int wait_status_of(const siginfo_t *info) {
  switch (info->si_code) {
    case CLD_EXITED: return (info->si_status & 0xff) << 8;
    case CLD_KILLED: return info->si_status & 0x7f;
    case CLD_DUMPED: return (info->si_status & 0x7f) | 0x80;
    default: return 0;
  }
}

int on_child(sd_event_source *, const siginfo_t *info, void *userdata) {
  auto *source = static_cast<ChildSource *>(userdata);
  DispatchGuard guard(source);
  source->function(source->pid, wait_status_of(info), source->data);
  // sd-event reaps the child when this returns; the watch is done.
  settle(source, false);
  return 0;
}

// Adds one signal to the blocked set and leaves the rest of the mask as it was.
void block_signal(int signum) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signum);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

// ---- signals

struct SignalUse {
  int sources = 0;
  // Stays false when the signal was blocked before the first source took it, so that
  // release_signal leaves the program's own mask alone.
  bool blocked_by_us = false;
};
// Indexed directly by signal number and shared by the signal sources of all contexts.
SignalUse signal_uses[_NSIG];

// Counts holders, and only the step from 0 to 1 looks at the mask. Each call needs one matching
// release_signal, or the signal stays blocked.
void take_signal(int signum) {
  SignalUse &use = signal_uses[signum];
  if (use.sources++ > 0) return;
  sigset_t current;
  // With a null set this only reads the mask; SIG_BLOCK has no effect.
  sigprocmask(SIG_BLOCK, nullptr, &current);
  if (sigismember(&current, signum)) return;
  use.blocked_by_us = true;
  block_signal(signum);
}

void release_signal(int signum) {
  SignalUse &use = signal_uses[signum];
  if (--use.sources > 0 || !use.blocked_by_us) return;
  use.blocked_by_us = false;
  // A signal that arrived meanwhile now takes its default course.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signum);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

struct SignalSource : YSource {
  YSourceFunc function = nullptr;
  int signum = 0;
  bool holds_signal = false;
  // The event source is dropped while the signal is still blocked, and only then is the hold given
  // back. Clearing holds_signal keeps a second call from lowering the count twice.
  void detach() override {
    if (event_source) event_source = y__sd_event_source_unref(event_source);
    if (holds_signal) release_signal(signum);
    holds_signal = false;
  }
};

int on_signal(sd_event_source *, const struct signalfd_siginfo *, void *userdata) {
  auto *source = static_cast<SignalSource *>(userdata);
  DispatchGuard guard(source);
  settle(source, source->function(source->data));
  return 0;
}

}  // namespace

yuint y_unix_fd_add_full(int priority, int fd, YIOCondition condition, YUnixFDSourceFunc function,
                         ypointer data, YDestroyNotify notify) {
  y_return_val_if_fail(fd >= 0, 0);
  y_return_val_if_fail(function != nullptr, 0);
  auto *source = make<FdSource>(priority, data, notify);
  source->function = function;
  source->fd = fd;
  YMainContext *context = current_context();
  // Error and hang-up bits are left out of the request because epoll reports them unasked; a watch
  // for Y_IO_IN alone can still be called with Y_IO_HUP.
  uint32_t events = condition & (Y_IO_IN | Y_IO_OUT | Y_IO_PRI);
  int r = y__sd_event_add_io(event_of(context), &source->event_source, fd, events, on_fd, source);
  // The copy gets a number of 3 or more, so it cannot land on a closed standard stream, and the
  // record owns it through own_fd.
  if (r == -EEXIST) {
    // epoll takes each descriptor once; a second watch goes through a copy.
    source->own_fd.reset(fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!source->own_fd) return abandon(source, "descriptor", -errno);
    r = y__sd_event_add_io(event_of(context), &source->event_source, source->own_fd.get(), events,
                           on_fd, source);
  }
  return finish(source, context, r, "descriptor");
}

yuint y_unix_fd_add(int fd, YIOCondition condition, YUnixFDSourceFunc function, ypointer data) {
  return y_unix_fd_add_full(Y_PRIORITY_DEFAULT, fd, condition, function, data, nullptr);
}

yuint y_timeout_add_full(int priority, yuint interval_ms, YSourceFunc function, ypointer data,
                         YDestroyNotify notify) {
  // Widened before multiplying: 5,000,000 ms is 5,000,000,000 us, more than 32 bits hold.
  return add_timeout(priority, uint64_t(interval_ms) * 1000, 1, function, data, notify);
}

yuint y_timeout_add(yuint interval_ms, YSourceFunc function, ypointer data) {
  return y_timeout_add_full(Y_PRIORITY_DEFAULT, interval_ms, function, data, nullptr);
}

yuint y_timeout_add_seconds_full(int priority, yuint interval_s, YSourceFunc function,
                                 ypointer data, YDestroyNotify notify) {
  // Second-based timers accept up to 250 ms of delay, so that they can share wakeups with others.
  return add_timeout(priority, uint64_t(interval_s) * 1000000, 250000, function, data, notify);
}

yuint y_idle_add_full(int priority, YSourceFunc function, ypointer data, YDestroyNotify notify) {
  y_return_val_if_fail(function != nullptr, 0);
  auto *source = make<IdleSource>(priority, data, notify);
  source->function = function;
  YMainContext *context = current_context();
  // An idle callback runs only when the loop does, so a program that never
  // runs one need not load the event library for it.
  if (!has_event(context)) {
    yuint id = attach(source, context);
    // arm_later expects a source that is already attached, so the id is taken first.
    arm_later(source);
    return id;
  }
  return finish(source, context, source->arm(event_of(context)), "idle");
}

yuint y_idle_add(YSourceFunc function, ypointer data) {
  return y_idle_add_full(Y_PRIORITY_DEFAULT_IDLE, function, data, nullptr);
}

yuint y_child_watch_add_full(int priority, YPid pid, YChildWatchFunc function, ypointer data,
                             YDestroyNotify notify) {
  y_return_val_if_fail(pid > 0, 0);
  y_return_val_if_fail(function != nullptr, 0);
  // Only a child of ours can be waited for; a detached one never reports.
  siginfo_t info{};
  // WNOHANG returns at once, with 0 even if the child still runs, and WNOWAIT leaves an exited
  // child to be reaped later. A pid that is not our child gives -1.
  bool is_our_child = waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
  y_return_val_if_fail(is_our_child, 0);
  // sd-event reads child exits without a SIGCHLD handler; it asks for the
  // signal to be blocked so nothing else reaps on our behalf.
  block_signal(SIGCHLD);
  auto *source = make<ChildSource>(priority, data, notify);
  source->function = function;
  source->pid = pid;
  YMainContext *context = current_context();
  int r = y__sd_event_add_child(event_of(context), &source->event_source, pid, WEXITED, on_child,
                                source);
  return finish(source, context, r, "child watch");
}

yuint y_child_watch_add(YPid pid, YChildWatchFunc function, ypointer data) {
  return y_child_watch_add_full(Y_PRIORITY_DEFAULT, pid, function, data, nullptr);
}

yuint y_unix_signal_add_full(int priority, int signum, YSourceFunc function, ypointer data,
                             YDestroyNotify notify) {
  // This check also keeps signum within signal_uses, which take_signal indexes without a check of
  // its own.
  y_return_val_if_fail(signum == SIGHUP || signum == SIGINT || signum == SIGTERM ||
                           signum == SIGUSR1 || signum == SIGUSR2 || signum == SIGWINCH,
                       0);
  y_return_val_if_fail(function != nullptr, 0);
  auto *source = make<SignalSource>(priority, data, notify);
  source->function = function;
  source->signum = signum;
  // The signal must be blocked before sd_event_add_signal, which refuses an unblocked one.
  // holds_signal is set right after, so that detach knows there is a hold to give back.
  take_signal(signum);
  source->holds_signal = true;
  YMainContext *context = current_context();
  int r =
      y__sd_event_add_signal(event_of(context), &source->event_source, signum, on_signal, source);
  return finish(source, context, r, "signal");
}

yuint y_unix_signal_add(int signum, YSourceFunc function, ypointer data) {
  return y_unix_signal_add_full(Y_PRIORITY_DEFAULT, signum, function, data, nullptr);
}
