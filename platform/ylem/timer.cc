// Stopwatch timers on the monotonic clock.
#include "ylem/timer.h"

#include <ctime>

#include "ylem/log.h"

// Keeps a start and an end time and measures between them, or up to the present while the timer is
// active. Starting again moves the start; stopping freezes the end.
struct YTimer {
  struct timespec start;
  struct timespec end;
  bool active;
};

namespace {
timespec now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}
}  // namespace

YTimer *y_timer_new() { return new YTimer{now(), {}, true}; }

void y_timer_destroy(YTimer *timer) { delete timer; }

void y_timer_start(YTimer *timer) {
  y_return_if_fail(timer != nullptr);
  timer->start = now();
  timer->active = true;
}

void y_timer_stop(YTimer *timer) {
  y_return_if_fail(timer != nullptr);
  timer->end = now();
  timer->active = false;
}

double y_timer_elapsed(YTimer *timer, unsigned long *microseconds) {
  y_return_val_if_fail(timer != nullptr, 0);
  timespec end = timer->active ? now() : timer->end;
  long long ns = (static_cast<long long>(end.tv_sec) - timer->start.tv_sec) * 1000000000ll +
                 (end.tv_nsec - timer->start.tv_nsec);
  if (ns < 0) ns = 0;
  // Only the part below one second is stored: 1200000000 ns gives 200000 here and 1.2 as the
  // result.
  if (microseconds) *microseconds = static_cast<unsigned long>((ns / 1000) % 1000000);
  return static_cast<double>(ns) / 1e9;
}
