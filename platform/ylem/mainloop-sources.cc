// The basic sources: descriptors, timers, idle callbacks, children, signals.
// Their sd-event callbacks record what happened and mark them ready; their
// dispatch() runs the user's callback when the context picks them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "ylem/fd.h"
#include "ylem/log.h"
#include "ylem/mainloop.h"
#include "ylem/mainloop-private.h"

using namespace ylem_loop;

namespace ylem_loop {

// userdata must be the YIOSource pointer itself, since void* is cast straight back to that type;
// the add function converts before passing it. The stamp records the epoch of this report, so
// still_ready() can tell later whether revents is still current.
int on_io_ready(sd_event_source *, int, uint32_t revents, void *userdata) {
  auto *source = static_cast<YIOSource *>(userdata);
  source->revents = revents;
  source->stamp = report_stamp(source->context);
  mark_ready(source, poll_time(source->context));
  return 0;
}

}  // namespace ylem_loop

// Asked by iterate() just before dispatch. Say two watches on one pipe are stamped 5: the first
// callback drains the pipe and the epoch becomes 6, so the second watch no longer matches, polls
// here, finds nothing and is taken off the queue without running. A stamp of 0 never matches,
// because epochs start at 1 and only grow.
bool YIOSource::still_ready() {
  if (report_holds(context, stamp)) return revents != 0;
  struct pollfd p = {poll_fd, poll_events, 0};
  // The zero timeout keeps this from blocking. EINTR is retried; another failure counts as not
  // ready.
  while (::poll(&p, 1, 0) < 0)
    if (errno != EINTR) return false;
  // p.revents is a signed short; going through unsigned short keeps a set top bit from spreading
  // over the upper half of revents.
  revents = static_cast<unsigned short>(p.revents);
  return revents != 0;
}

namespace {

// Finishes an add: a failed sd-event call abandons the record.
yuint finish(YSource *source, YMainContext *context, int r, const char *what) {
  // abandon() logs, runs notify on the user's data, drops the record and returns 0. A caller that
  // gets 0 from here must not free data again.
  if (r < 0) return abandon(source, what, r);
  return attach(source, context);
}

// The record has no context or id until attach(), so a detach() reached through abandon() must
// cope with a null context.
template <typename T>
T *make(int priority, ypointer data, YDestroyNotify notify) {
  T *source = new T;
  source->priority = priority;
  source->data = data;
  source->notify = notify;
  return source;
}

// ---- descriptors

struct FdSource : YIOSource {
  YUnixFDSourceFunc function = nullptr;
  int fd = -1;
  Fd own_fd;  // a duplicate, when the loop already watched this fd
  bool dispatch() override {
    // revents can hold error or hang-up bits that were not asked for, as epoll reports those
    // regardless. The callback gets the caller's fd even when the watch runs on own_fd.
    return function(fd, static_cast<YIOCondition>(revents), data) != FALSE;
  }
  void detach() override {
    // The event source goes first, so sd-event drops the duplicate from epoll while it is still
    // open. Storing the null result keeps destroy() from releasing it a second time.
    if (event_source) event_source = y__sd_event_source_unref(event_source);
    own_fd.reset();
  }
};

// ---- timers and idle callbacks

struct TimeoutSource : YSource {
  YSourceFunc function = nullptr;
  uint64_t interval_us = 0;
  bool dispatch() override {
    bool keep = function(data) != FALSE;
    // The callback may have removed its own source. destroy() has then cleared event_source, and
    // only the reference held by run() keeps this record alive.
    if (keep && !destroyed) {
      // sd-event timers fire once and switch themselves off, so both calls are needed to go on.
      // The new deadline counts from the loop's current time, not from the old deadline, so missed
      // ticks are not made up.
      y__sd_event_source_set_time_relative(event_source, interval_us);
      y__sd_event_source_set_enabled(event_source, SD_EVENT_ONESHOT);
    }
    return keep;
  }
};

// Ready as of its deadline, so timeouts due together run in deadline order.
int on_timeout(sd_event_source *, uint64_t deadline, void *userdata) {
  // The deadline and poll_time are both CLOCK_MONOTONIC microseconds and compare directly. With
  // equal priorities, timers due at 100 and 200 and found by a poll at 300 run in that order, both
  // ahead of a descriptor marked at 300.
  mark_ready(static_cast<YSource *>(userdata), deadline);
  return 0;
}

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

// Needs no sd-event source: the context makes it ready at every poll. So a
// program that adds one but never runs a loop does not load libsystemd.
struct IdleSource : YSource {
  // A level source leaves the ready queue when a poll does not mark it again.
  IdleSource() { level = true; }
  YSourceFunc function = nullptr;
  bool dispatch() override { return function(data) != FALSE; }
};

// ---- children

struct ChildSource : YSource {
  YChildWatchFunc function = nullptr;
  YPid pid = 0;
  int wait_status = 0;
  bool dispatch() override {
    function(pid, wait_status, data);
    return false;  // the child is gone: the watch is done
  }
};

// Rebuilds the status word that the wait() macros decode: exit code 3 gives 0x300, death by signal
// 9 gives 9, and signal 11 with a core dump gives 0x8b.
int wait_status_of(const siginfo_t *info) {
  switch (info->si_code) {
    case CLD_EXITED: return (info->si_status & 0xff) << 8;
    case CLD_KILLED: return info->si_status & 0x7f;
    case CLD_DUMPED: return (info->si_status & 0x7f) | 0x80;
    default: return 0;
  }
}

// sd-event reaps the child when this returns; the status waits for dispatch.
int on_child(sd_event_source *event_source, const siginfo_t *info, void *userdata) {
  auto *source = static_cast<ChildSource *>(userdata);
  // info belongs to sd-event and is only good during this call, so the status is copied out now.
  source->wait_status = wait_status_of(info);
  y__sd_event_source_set_enabled(event_source, SD_EVENT_OFF);
  mark_ready(source, poll_time(source->context));
  return 0;
}

void block_signal(int signum) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signum);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

// ---- signals

struct SignalUse {
  int sources = 0;
  bool blocked_by_us = false;
};
// Counts for the whole process, across contexts, because they share one signal mask. The index is
// in range because is_loop_signal() has vetted signum first.
SignalUse signal_uses[_NSIG];

// Only the first source of a signal looks at the mask. If the program had already blocked the
// signal, blocked_by_us stays false and release_signal() leaves it blocked.
void take_signal(int signum) {
  SignalUse &use = signal_uses[signum];
  if (use.sources++ > 0) return;
  sigset_t current;
  sigprocmask(SIG_BLOCK, nullptr, &current);
  if (sigismember(&current, signum)) return;
  use.blocked_by_us = true;
  block_signal(signum);
}

void release_signal(int signum) {
  SignalUse &use = signal_uses[signum];
  // With two sources on SIGTERM the count goes 2, 1, 0, and only the last release unblocks.
  if (--use.sources > 0 || !use.blocked_by_us) return;
  use.blocked_by_us = false;
  // A signal that arrived meanwhile now takes its default course.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signum);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

struct SignalSource;

// sd-event takes one source per signal and loop; the sources of one signal
// in one context share it.
struct SignalHub {
  sd_event_source *event_source = nullptr;
  std::vector<SignalSource *> watchers;
};

// A map keeps its elements in place, so the hub address given to sd-event as userdata survives
// other inserts and erases. The map is never destroyed, so sources removed during process exit
// still find it.
std::map<std::pair<YMainContext *, int>, SignalHub> &signal_hubs() {
  static auto *hubs = new std::map<std::pair<YMainContext *, int>, SignalHub>;
  return *hubs;
}

struct SignalSource : YSource {
  YSourceFunc function = nullptr;
  int signum = 0;
  bool holds_signal = false;
  bool dispatch() override { return function(data) != FALSE; }
  // The last watcher takes the hub and its event source with it. The inherited event_source stays
  // null here, as the hub owns the real one. After a failed add context is null, no hub matches,
  // and just the hold on the signal is given back.
  void detach() override {
    auto &hubs = signal_hubs();
    auto it = hubs.find({context, signum});
    if (it != hubs.end()) {
      auto &watchers = it->second.watchers;
      watchers.erase(std::remove(watchers.begin(), watchers.end(), this), watchers.end());
      if (watchers.empty()) {
        y__sd_event_source_unref(it->second.event_source);
        hubs.erase(it);
      }
    }
    if (holds_signal) release_signal(signum);
    holds_signal = false;
  }
};

int on_signal(sd_event_source *, const struct signalfd_siginfo *, void *userdata) {
  auto *hub = static_cast<SignalHub *>(userdata);
  // Marking runs no user code, so watchers cannot change during the loop. A signal that comes
  // again before dispatch finds the source already queued, and the callback runs once for both.
  for (SignalSource *source : hub->watchers) mark_ready(source, poll_time(source->context));
  return 0;
}

bool is_loop_signal(int signum) {
  return signum == SIGHUP || signum == SIGINT || signum == SIGTERM || signum == SIGUSR1 ||
         signum == SIGUSR2 || signum == SIGWINCH;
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
  uint32_t events = condition & (Y_IO_IN | Y_IO_OUT | Y_IO_PRI);
  source->poll_fd = fd;
  source->poll_events = static_cast<short>(events);
  int r = y__sd_event_add_io(event_of(context), &source->event_source, fd, events, on_io_ready,
                             static_cast<YIOSource *>(source));
  if (r == -EEXIST) {
    // epoll takes each descriptor once; a second watch goes through a copy.
    source->own_fd.reset(fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!source->own_fd) return abandon(source, "descriptor", -errno);
    r = y__sd_event_add_io(event_of(context), &source->event_source, source->own_fd.get(), events,
                           on_io_ready, static_cast<YIOSource *>(source));
  }
  return finish(source, context, r, "descriptor");
}

yuint y_timeout_add_full(int priority, yuint interval_ms, YSourceFunc function, ypointer data,
                         YDestroyNotify notify) {
  // Widened before multiplying: 5,000,000 ms is 5,000,000,000 us, more than 32 bits hold. An
  // accuracy of 1 us asks for a tight wake-up, where 0 would select sd-event's coarse default.
  return add_timeout(priority, uint64_t(interval_ms) * 1000, 1, function, data, notify);
}

yuint y_timeout_add(yuint interval_ms, YSourceFunc function, ypointer data) {
  return y_timeout_add_full(Y_PRIORITY_DEFAULT, interval_ms, function, data, nullptr);
}

yuint y_timeout_add_seconds_full(int priority, yuint interval_s, YSourceFunc function,
                                 ypointer data, YDestroyNotify notify) {
  // The 250000 us of slack lets sd-event fire up to a quarter second late to share a wake-up.
  return add_timeout(priority, uint64_t(interval_s) * 1000000, 250000, function, data, notify);
}

yuint y_timeout_add_seconds(yuint interval_s, YSourceFunc function, ypointer data) {
  return y_timeout_add_seconds_full(Y_PRIORITY_DEFAULT, interval_s, function, data, nullptr);
}

yuint y_idle_add_full(int priority, YSourceFunc function, ypointer data, YDestroyNotify notify) {
  y_return_val_if_fail(function != nullptr, 0);
  auto *source = make<IdleSource>(priority, data, notify);
  source->function = function;
  // attach() must come first, because add_idle() finds the list through source->context. No
  // sd-event call is made that could fail, so finish() is not needed.
  yuint id = attach(source, current_context());
  add_idle(source);
  return id;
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
  // WNOHANG makes this return 0 at once for a child still running. WNOWAIT leaves one that has
  // already exited unreaped, so sd-event can still report it.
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
  y_return_val_if_fail(is_loop_signal(signum), 0);
  y_return_val_if_fail(function != nullptr, 0);
  auto *source = make<SignalSource>(priority, data, notify);
  source->function = function;
  source->signum = signum;
  // The signal must be blocked before sd-event is asked to watch it, or the add is refused.
  // holds_signal is set before anything can fail, so that detach() undoes this on the error path
  // too.
  take_signal(signum);
  source->holds_signal = true;
  YMainContext *context = current_context();
  auto [it, is_new] = signal_hubs().try_emplace({context, signum});
  SignalHub &hub = it->second;
  if (is_new) {
    int r = y__sd_event_add_signal(event_of(context), &hub.event_source, signum, on_signal, &hub);
    if (r < 0) {
      // A hub left behind without an event source would be taken for a working one by the next add
      // for this signal.
      signal_hubs().erase(it);
      return abandon(source, "signal", r);
    }
  }
  hub.watchers.push_back(source);
  return attach(source, context);
}

yuint y_unix_signal_add(int signum, YSourceFunc function, ypointer data) {
  return y_unix_signal_add_full(Y_PRIORITY_DEFAULT, signum, function, data, nullptr);
}
