// The main loop on sd-event: contexts, loops and the iteration (poll
// through sd-event, collect what is ready, run the most urgent source).
// The default context makes its sd_event only when first needed, so a tool
// that never runs a loop loads nothing.
#include "ylem/mainloop.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ylem/log.h"
#include "ylem/mainloop-private.h"
#include "ylem/oom.h"
#include "ylem/refcount.h"

struct YMainContext : YRefCounted<YMainContext> {
  ~YMainContext() {
    while (!sources.empty()) ylem_loop::destroy(*sources.begin());
    if (event) y__sd_event_unref(event);
  }
  // The default context makes its sd_event (and so loads libsystemd) only
  // when a source needs one or the context is iterated.
  sd_event *event = nullptr;
  std::unordered_set<YSource *> sources;
  std::vector<YSource *> ready;  // sources that may run, in no order
  std::vector<YSource *> idles;
  uint64_t next_seq = 0;
  uint64_t poll_time = 0;
  bool marked = false;    // a callback of ours ran in sd_event_dispatch
  bool repeated = false;  // and it marked a source seen before in this poll
  // What sd-event reports about descriptors holds until a callback runs:
  // each one starts a new epoch. sd-event may keep reports from before our
  // last callback pending, or run a callback of others that iterates.
  uint64_t report_epoch = 1;
  bool pending_may_be_stale = false;
  bool in_sd_dispatch = false;
  int running_callbacks = 0;  // how deep we are in callbacks of this context
};

struct YMainLoop : YRefCounted<YMainLoop> {
  ~YMainLoop() { y_main_context_unref(context); }
  YMainContext *context = nullptr;
  bool running = false;
};

YSource::~YSource() = default;

namespace {

// The map is never freed, so sources can still be destroyed by static destructors at exit.
std::unordered_map<yuint, YSource *> &registry() {
  static auto *sources = new std::unordered_map<yuint, YSource *>;
  return *sources;
}

yuint next_id() {
  static yuint last = 0;
  auto &sources = registry();
  do {
    // After the counter wraps, 0 is skipped because it is no valid id, and so are ids of sources
    // still registered.
    ++last;
  } while (last == 0 || sources.count(last));
  return last;
}

std::vector<YMainContext *> &thread_defaults() {
  thread_local std::vector<YMainContext *> stack;
  return stack;
}

// Null means the process default here, not the thread default.
YMainContext *resolve(YMainContext *context) {
  return context ? context : y_main_context_default();
}

// Takes over the caller's reference to event, which the destructor drops. Null leaves the sd_event
// to be made by event_of.
YMainContext *context_wrapping(sd_event *event) {
  auto *context = new YMainContext;
  context->event = event;
  return context;
}

template <typename T>
void erase_value(std::vector<T> &v, T value) {
  v.erase(std::remove(v.begin(), v.end(), value), v.end());
}

void unqueue(YSource *source) {
  if (!source->queued) return;
  erase_value(source->context->ready, source);
  source->queued = false;
  source->seen = false;
  source->ready_since = 0;
}

}  // namespace

namespace ylem_loop {

YMainContext *current_context() { return y_main_context_get_thread_default(); }

sd_event *event_of(YMainContext *context) {
  context = resolve(context);
  if (context->event) return context->event;
  int r = y__sd_event_default(&context->event);
  if (r < 0) {
    // Out of descriptors, typically: in a tool a message and status 1.
    std::string message = std::string("Cannot create the default main context: ") + strerror(-r);
    y_out_of_resources(message.c_str());
  }
  return context->event;
}

uint64_t now_us() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

yuint attach(YSource *source, YMainContext *context) {
  source->context = context;
  source->id = next_id();
  source->seq = ++context->next_seq;
  registry()[source->id] = source;
  context->sources.insert(source);
  return source->id;
}

// The source was never attached, so there is no registry or set entry to erase. The notification
// still runs, so the caller's data is released as for a source that lived.
yuint abandon(YSource *source, const char *what, int negative_errno) {
  y_critical("Cannot add %s source: %s", what, strerror(-negative_errno));
  source->destroyed = true;
  source->detach();
  if (source->notify) source->notify(source->data);
  unref(source);
  return 0;
}

void destroy(YSource *source) {
  if (source->destroyed) return;
  source->destroyed = true;
  registry().erase(source->id);
  if (YMainContext *context = source->context) {
    unqueue(source);
    context->sources.erase(source);
    erase_value(context->idles, source);
  }
  source->detach();
  if (source->event_source) {
    y__sd_event_source_set_enabled(source->event_source, SD_EVENT_OFF);
    source->event_source = y__sd_event_source_unref(source->event_source);
  }
  if (source->notify) source->notify(source->data);
  unref(source);
}

void unref(YSource *source) { source->release(); }

void mark_ready(YSource *source, uint64_t since) {
  if (source->destroyed) return;
  YMainContext *context = source->context;
  context->marked = true;
  // Seen twice: sd-event looked again and reports what is still ready.
  if (source->seen) context->repeated = true;
  source->seen = true;
  if (source->queued) return;
  source->queued = true;
  source->ready_since = since;
  context->ready.push_back(source);
}

uint64_t poll_time(YMainContext *context) { return context->poll_time; }

uint64_t report_stamp(YMainContext *context) {
  return context->pending_may_be_stale ? 0 : context->report_epoch;
}

bool report_holds(YMainContext *context, uint64_t stamp) {
  return stamp == context->report_epoch && !context->in_sd_dispatch;
}

void add_idle(YSource *source) { source->context->idles.push_back(source); }

}  // namespace ylem_loop

YMainContext *y_main_context_default() {
  static YMainContext *context = [] {
    YMainContext *wrapped = context_wrapping(nullptr);
    wrapped->retain();  // the process keeps one reference for good
    return wrapped;
  }();
  return context;
}

YMainContext *y_main_context_new() {
  sd_event *event = nullptr;
  int r = y__sd_event_new(&event);
  if (r < 0) y_error("Cannot create a main context: %s", strerror(-r));
  return context_wrapping(event);
}

YMainContext *y_main_context_ref(YMainContext *context) {
  y_return_val_if_fail(context != nullptr, nullptr);
  context->retain();
  return context;
}

void y_main_context_unref(YMainContext *context) {
  y_return_if_fail(context != nullptr);
  context->release();
}

namespace {

// One iteration; negative errno on failure, -EBUSY from inside a callback.
std::atomic<unsigned long> iterations{0};

bool runnable(const YSource *source) { return !source->running; }

bool ready_without_polling(const YMainContext *context) {
  auto &idles = context->idles;
  if (std::any_of(idles.begin(), idles.end(), runnable)) return true;
  return std::any_of(context->ready.begin(), context->ready.end(),
                     [](const YSource *s) { return !s->level && runnable(s); });
}

YSource *most_urgent(const YMainContext *context) {
  auto key = [](const YSource *s) { return std::make_tuple(s->priority, s->ready_since, s->seq); };
  YSource *best = nullptr;
  for (YSource *source : context->ready)
    if (runnable(source) && (!best || key(source) < key(best))) best = source;
  return best;
}

// Each poll gets a later time than the one before, so that of two sources
// that stay ready the one that waited longer runs first.
void start_poll(YMainContext *context) {
  context->poll_time = std::max(ylem_loop::now_us(), context->poll_time + 1);
}

// One look through sd-event, blocking or not. sd-event's state machine
// (initial, armed, pending) rests between iterations in whatever state the
// last look left; a blocking wait always follows a prepare made after our
// callbacks ran, so sd-bus has told sd-event what it waits for.
int look(sd_event *event, bool block) {
  switch (y__sd_event_get_state(event)) {
    case SD_EVENT_PENDING: return 1;
    case SD_EVENT_ARMED:
      if (!block) return y__sd_event_wait(event, 0);
      // Armed before our callbacks ran: look without blocking, then prepare
      // afresh.
      if (int r = y__sd_event_wait(event, 0); r != 0) return r;
      [[fallthrough]];
    default: {
      int r = y__sd_event_prepare(event);
      return r != 0 ? r : y__sd_event_wait(event, block ? UINT64_MAX : 0);
    }
  }
}

// Lets sd-event dispatch what the look found: our sources only mark
// themselves ready, sources that others attached (sd-bus) run. Returns how
// many of those others ran, or a negative errno.
int dispatch_found(YMainContext *context, sd_event *event, int r) {
  // sd-event's prepare looks again while something is pending, so a
  // descriptor that stays readable comes back: once one of ours does, all
  // that the first look found has been dispatched. A source of others that
  // stays pending (an enabled defer) must not keep this going for ever.
  constexpr int kMaxDispatches = 4096;
  int others = 0;
  context->repeated = false;
  for (int n = 0; r > 0 && n < kMaxDispatches; ++n) {
    context->marked = false;
    context->in_sd_dispatch = true;
    r = y__sd_event_dispatch(event);
    context->in_sd_dispatch = false;
    if (r < 0 || context->repeated) break;
    if (!context->marked) {
      ++others;
      ++context->report_epoch;
    }
    r = y__sd_event_prepare(event);
  }
  context->pending_may_be_stale = r != 0;
  return r < 0 ? r : others;
}

// Finds what is ready: idles, and what sd-event reports, waiting for it
// when may_block and nothing is. Returns how many sources of others ran, or
// a negative errno; -EBUSY when called from one of those, where sd-event
// cannot poll.
int poll(YMainContext *context, bool may_block) {
  sd_event *event = ylem_loop::event_of(context);
  int state = y__sd_event_get_state(event);
  if (state != SD_EVENT_INITIAL && state != SD_EVENT_ARMED && state != SD_EVENT_PENDING)
    return -EBUSY;

  // A level source is ready only if this poll finds it so again.
  for (YSource *source : context->ready) source->seen = false;
  start_poll(context);
  for (YSource *idle : context->idles) ylem_loop::mark_ready(idle, context->poll_time);

  int others = dispatch_found(context, event, look(event, false));
  auto drop_unseen = [context] {
    for (YSource *source : std::vector<YSource *>(context->ready))
      if (source->level && !source->seen) unqueue(source);
  };
  drop_unseen();
  if (others == 0 && may_block && !most_urgent(context)) {
    start_poll(context);
    others = dispatch_found(context, event, look(event, true));
    drop_unseen();
  }
  if (others < 0) y_critical("Main loop iteration failed: %s", strerror(-others));
  return others;
}

void run(YMainContext *context, YSource *source) {
  unqueue(source);
  source->retain();
  source->running = true;
  ++context->running_callbacks;
  bool keep = source->dispatch();
  --context->running_callbacks;
  source->running = false;
  ++context->report_epoch;
  if (!keep) ylem_loop::destroy(source);
  ylem_loop::unref(source);
}

// One iteration: a negative errno when the poll failed and nothing ran.
int iterate(YMainContext *context, bool may_block) {
  iterations.fetch_add(1, std::memory_order_relaxed);
  context = y_main_context_ref(resolve(context));
  int r = poll(context, may_block);
  while (YSource *source = most_urgent(context)) {
    if (!source->still_ready()) {
      unqueue(source);
      continue;
    }
    run(context, source);
    r = 1;
    break;
  }
  if (r > 0) r = 1;
  y_main_context_unref(context);
  return r;
}

}  // namespace

yboolean y_main_context_iteration(YMainContext *context, yboolean may_block) {
  return iterate(context, may_block) > 0;
}

unsigned long y_main_iteration_count() { return iterations.load(std::memory_order_relaxed); }

yboolean y_main_context_pending(YMainContext *context) {
  context = resolve(context);
  sd_event *event = ylem_loop::event_of(context);
  if (ready_without_polling(context)) return true;
  int state = y__sd_event_get_state(event);
  if (state != SD_EVENT_INITIAL && state != SD_EVENT_ARMED && state != SD_EVENT_PENDING)
    return most_urgent(context) != nullptr;
  // What the look finds stays pending; the next iteration dispatches it.
  if (look(event, false) <= 0) return false;
  context->pending_may_be_stale = true;
  return true;
}

void y_main_context_invoke(YMainContext *context, YSourceFunc function, ypointer data) {
  y_return_if_fail(function != nullptr);
  context = resolve(context);
  if (context == y_main_context_get_thread_default() || context->running_callbacks > 0) {
    while (function(data)) {
    }
    return;
  }
  y_main_context_push_thread_default(context);
  y_idle_add_full(Y_PRIORITY_DEFAULT, function, data, nullptr);
  y_main_context_pop_thread_default(context);
}

sd_event *y_main_context_get_sd_event(YMainContext *context) {
  return ylem_loop::event_of(context);
}

void y_main_context_push_thread_default(YMainContext *context) {
  // The stack holds a reference to each entry, which the matching pop drops.
  thread_defaults().push_back(y_main_context_ref(resolve(context)));
}

void y_main_context_pop_thread_default(YMainContext *context) {
  auto &stack = thread_defaults();
  // Pops must mirror the pushes; a mismatch is reported and leaves the stack as it was.
  y_return_if_fail(!stack.empty() && stack.back() == resolve(context));
  stack.pop_back();
  y_main_context_unref(resolve(context));
}

YMainContext *y_main_context_get_thread_default() {
  auto &stack = thread_defaults();
  return stack.empty() ? y_main_context_default() : stack.back();
}

YSource *y_main_context_find_source_by_id(YMainContext *context, yuint id) {
  auto &sources = registry();
  auto it = sources.find(id);
  // Ids are unique across all contexts, so one that belongs to another context counts as not
  // found.
  if (it == sources.end() || it->second->context != resolve(context)) return nullptr;
  return it->second;
}

YMainLoop *y_main_loop_new(YMainContext *context, yboolean is_running) {
  auto *loop = new YMainLoop;
  loop->context = y_main_context_ref(resolve(context));
  loop->running = is_running;
  return loop;
}

YMainLoop *y_main_loop_ref(YMainLoop *loop) {
  y_return_val_if_fail(loop != nullptr, nullptr);
  loop->retain();
  return loop;
}

void y_main_loop_unref(YMainLoop *loop) {
  y_return_if_fail(loop != nullptr);
  loop->release();
}

void y_main_loop_run(YMainLoop *loop) {
  y_return_if_fail(loop != nullptr);
  y_main_loop_ref(loop);
  loop->running = true;
  while (loop->running) {
    int r = iterate(loop->context, true);
    if (r == -EBUSY)
      y_critical("y_main_loop_run: cannot wait from a callback that sd-event itself runs");
    if (r < 0) break;
  }
  loop->running = false;
  y_main_loop_unref(loop);
}

void y_main_loop_quit(YMainLoop *loop) {
  y_return_if_fail(loop != nullptr);
  // Only clears the flag: the iteration in progress finishes, and y_main_loop_run then sees it.
  loop->running = false;
}

yboolean y_main_loop_is_running(YMainLoop *loop) {
  y_return_val_if_fail(loop != nullptr, false);
  return loop->running;
}

yboolean y_source_remove(yuint id) {
  auto &sources = registry();
  auto it = sources.find(id);
  if (it == sources.end()) {
    y_critical("Source ID %u was not found when attempting to remove it", id);
    return false;
  }
  ylem_loop::destroy(it->second);
  return true;
}

void y_source_set_priority(YSource *source, int priority) {
  y_return_if_fail(source != nullptr);
  source->priority = priority;
}

int y_source_get_priority(YSource *source) {
  y_return_val_if_fail(source != nullptr, 0);
  return source->priority;
}
