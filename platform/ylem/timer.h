// Stopwatch timers on the monotonic clock.
#pragma once

struct YTimer;

// A new timer, already started.
YTimer *y_timer_new();
void y_timer_destroy(YTimer *timer);
void y_timer_start(YTimer *timer);
void y_timer_stop(YTimer *timer);
// Seconds between the last start and the stop (or now, while running).
double y_timer_elapsed(YTimer *timer, unsigned long *microseconds);
