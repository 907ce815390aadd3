// Shared between the main-loop files: the source record and its life cycle.
#pragma once

#include "ylem/mainloop.h"
#include "ylem/refcount.h"

#include <systemd/sd-event.h>

#include <cerrno>

#include "ylem/sd-loader.h"

// A source lives in the id registry from attach until destroy. Dispatch
// holds an extra reference, so a callback may remove its own source.
// The last release deletes through the virtual destructor.
struct YSource : YRefCounted<YSource> {
  YSource() = default;
  virtual ~YSource();

  // Called once on destroy, before the notification: release sd-event
  // sources and descriptors.
  virtual void detach() {}
  // Sets up the sd-event source of one added before its context had an
  // sd_event; negative errno on failure.
  virtual int arm(sd_event *) { return -EINVAL; }

  yuint id = 0;
  YMainContext *context = nullptr;
  sd_event_source *event_source = nullptr;
  int priority = Y_PRIORITY_DEFAULT;
  ypointer data = nullptr;
  YDestroyNotify notify = nullptr;
  bool destroyed = false;
};

namespace ylem_loop {

// The context the add functions use.
YMainContext *current_context();
// The context's sd_event, made on first need (which loads libsystemd).
sd_event *event_of(YMainContext *context);
// Whether the context has its sd_event yet.
bool has_event(YMainContext *context);
// Keeps an attached source without an sd-event source until the context
// makes its sd_event, then calls its arm().
void arm_later(YSource *source);

// Gives the source an id and puts it into its context (whose sd_event
// source, if any, is already set up). Returns the id.
yuint attach(YSource *source, YMainContext *context);
// Attach failed before any sd-event source existed: frees the record and
// calls the notification, returns 0.
yuint abandon(YSource *source, const char *what, int negative_errno);
void destroy(YSource *source);
void unref(YSource *source);

// Keeps a source alive across its callback.
class DispatchGuard {
 public:
  explicit DispatchGuard(YSource *source) : source_(source) { source_->retain(); }
  ~DispatchGuard() { unref(source_); }
  DispatchGuard(const DispatchGuard &) = delete;
  DispatchGuard &operator=(const DispatchGuard &) = delete;

 private:
  YSource *source_;
};

// Finishes a dispatch: removes the source unless the callback kept it.
inline void settle(YSource *source, bool keep) {
  if (!keep && !source->destroyed) destroy(source);
}

}  // namespace ylem_loop
