// Shared between the main-loop files: the source record, its life cycle and
// how a source tells its context that it is ready.
//
// sd-event only polls: the sd-event callback of a source of ours records
// what happened and marks the source ready; the context then runs the most
// urgent ready source itself (see mainloop.cc), so the order of sources
// ready together is ours, not the order of sd-event's heap.
#pragma once

#include <systemd/sd-event.h>

#include <cerrno>
#include <cstdint>

#include "ylem/mainloop.h"
#include "ylem/refcount.h"

#include "ylem/sd-loader.h"

// A source lives in the id registry from attach until destroy. Dispatch
// holds an extra reference, so a callback may remove its own source.
// The last release deletes through the virtual destructor.
struct YSource : YRefCounted<YSource> {
  YSource() = default;
  virtual ~YSource();

  // Runs the callback with what the sd-event callback recorded; returns
  // whether the source stays.
  virtual bool dispatch() = 0;
  // Asked just before dispatch: whether the source is still ready (a
  // descriptor that another callback drained meanwhile is not).
  virtual bool still_ready() { return true; }
  // Called once on destroy, before the notification: release sd-event
  // sources and descriptors.
  virtual void detach() {}

  yuint id = 0;
  YMainContext *context = nullptr;
  sd_event_source *event_source = nullptr;
  int priority = Y_PRIORITY_DEFAULT;
  ypointer data = nullptr;
  YDestroyNotify notify = nullptr;
  bool destroyed = false;

  // Readiness. Sources ready together run by priority, then by ready_since
  // (a timeout's deadline; for the others the time the loop first saw them
  // ready, so one that waits is not overtaken for ever), then by seq (the
  // order of adding).
  uint64_t seq = 0;
  uint64_t ready_since = 0;
  bool queued = false;  // in the context's ready list
  // A level source (descriptor, idle) is ready only while its condition
  // holds: each poll asks again. Others (timeouts, children, signals) stay
  // ready until they run.
  bool level = false;
  bool seen = false;  // found ready by this poll
  // Its callback runs: a nested loop does not run the source again.
  bool running = false;
};

// A source on a descriptor: ready while the descriptor is. revents holds
// the poll(2) bits; when a callback may have run since sd-event reported
// them, they are looked up again right before dispatch.
struct YIOSource : YSource {
  YIOSource() { level = true; }
  bool still_ready() override;
  int poll_fd = -1;
  short poll_events = 0;
  uint32_t revents = 0;
  uint64_t stamp = 0;  // see report_stamp
};

namespace ylem_loop {

// The sd-event callback of a YIOSource (its userdata).
int on_io_ready(sd_event_source *event_source, int fd, uint32_t revents, void *userdata);

// The context the add functions use.
YMainContext *current_context();
// The context's sd_event, made on first need (which loads libsystemd).
sd_event *event_of(YMainContext *context);
// The monotonic clock in microseconds, the clock of sd-event's timers.
uint64_t now_us();

// Gives the source an id and puts it into its context (whose sd_event
// source, if any, is already set up). Returns the id.
yuint attach(YSource *source, YMainContext *context);
// Attach failed before any sd-event source existed: frees the record and
// calls the notification, returns 0.
yuint abandon(YSource *source, const char *what, int negative_errno);
void destroy(YSource *source);
void unref(YSource *source);

// Marks the source ready as of `since` (kept when it already was). Called
// from sd-event callbacks while the context polls.
void mark_ready(YSource *source, uint64_t since);
// The time of the poll in progress, for mark_ready.
uint64_t poll_time(YMainContext *context);
// For a descriptor reported now: a stamp that report_holds accepts while no
// callback has run since sd-event looked (0 when one may have already).
uint64_t report_stamp(YMainContext *context);
bool report_holds(YMainContext *context, uint64_t stamp);
// Makes an idle source ready at every poll of its context.
void add_idle(YSource *source);

}  // namespace ylem_loop
