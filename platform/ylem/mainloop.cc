// The main loop on sd-event: contexts, loops and their sources, made only
// when first iterated so a tool that never runs a loop loads nothing.
#include "ylem/mainloop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ylem/log.h"
#include "ylem/mainloop_private.h"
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
  // Idle sources added before the sd_event existed, armed when it comes.
  std::vector<YSource *> unarmed;
};

struct YMainLoop : YRefCounted<YMainLoop> {
  ~YMainLoop() { y_main_context_unref(context); }
  YMainContext *context = nullptr;
  bool running = false;
};

YSource::~YSource() = default;

namespace {

std::unordered_map<yuint, YSource *> &registry() {
  static auto *sources = new std::unordered_map<yuint, YSource *>;
  return *sources;
}

yuint next_id() {
  static yuint last = 0;
  auto &sources = registry();
  do {
    ++last;
  } while (last == 0 || sources.count(last));
  return last;
}

std::vector<YMainContext *> &thread_defaults() {
  thread_local std::vector<YMainContext *> stack;
  return stack;
}

YMainContext *resolve(YMainContext *context) {
  return context ? context : y_main_context_default();
}

YMainContext *context_wrapping(sd_event *event) {
  auto *context = new YMainContext;
  context->event = event;
  return context;
}

}  // namespace

namespace ylem_loop {

YMainContext *current_context() { return y_main_context_get_thread_default(); }

sd_event *event_of(YMainContext *context) {
  context = resolve(context);
  if (context->event) return context->event;
  int r = y__sd_event_default(&context->event);
  if (r < 0) y_error("Cannot create the default main context: %s", strerror(-r));
  std::vector<YSource *> waiting;
  waiting.swap(context->unarmed);
  for (YSource *source : waiting) {
    r = source->arm(context->event);
    if (r < 0) {
      y_critical("Cannot add idle source: %s", strerror(-r));
      destroy(source);
    }
  }
  return context->event;
}

bool has_event(YMainContext *context) { return resolve(context)->event != nullptr; }

void arm_later(YSource *source) { source->context->unarmed.push_back(source); }

yuint attach(YSource *source, YMainContext *context) {
  source->context = context;
  source->id = next_id();
  registry()[source->id] = source;
  context->sources.insert(source);
  return source->id;
}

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
  if (source->context) {
    source->context->sources.erase(source);
    auto &unarmed = source->context->unarmed;
    unarmed.erase(std::remove(unarmed.begin(), unarmed.end(), source), unarmed.end());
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

int iterate(YMainContext *context, bool may_block) {
  iterations.fetch_add(1, std::memory_order_relaxed);
  sd_event *event = ylem_loop::event_of(context);
  int r;
  switch (y__sd_event_get_state(event)) {
    case SD_EVENT_PENDING:  // left so by y_main_context_pending
      r = y__sd_event_dispatch(event);
      break;
    case SD_EVENT_INITIAL: r = y__sd_event_run(event, may_block ? UINT64_MAX : 0); break;
    default: return -EBUSY;
  }
  if (r < 0) y_critical("Main loop iteration failed: %s", strerror(-r));
  return r;
}

}  // namespace

bool y_main_context_iteration(YMainContext *context, bool may_block) {
  return iterate(context, may_block) > 0;
}

unsigned long y_main_iteration_count() { return iterations.load(std::memory_order_relaxed); }

bool y_main_context_pending(YMainContext *context) {
  sd_event *event = ylem_loop::event_of(context);
  switch (y__sd_event_get_state(event)) {
    case SD_EVENT_PENDING: return true;
    case SD_EVENT_INITIAL: break;
    default: return false;
  }
  int r = y__sd_event_prepare(event);
  if (r == 0) r = y__sd_event_wait(event, 0);
  // A ready source leaves the loop pending; the next iteration dispatches it.
  return r > 0;
}

sd_event *y_main_context_get_sd_event(YMainContext *context) {
  return ylem_loop::event_of(context);
}

void y_main_context_push_thread_default(YMainContext *context) {
  thread_defaults().push_back(y_main_context_ref(resolve(context)));
}

void y_main_context_pop_thread_default(YMainContext *context) {
  auto &stack = thread_defaults();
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
  if (it == sources.end() || it->second->context != resolve(context)) return nullptr;
  return it->second;
}

YMainLoop *y_main_loop_new(YMainContext *context, bool is_running) {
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
    if (r == -EBUSY) y_critical("y_main_loop_run: the context is already being iterated");
    if (r < 0) break;
  }
  loop->running = false;
  y_main_loop_unref(loop);
}

void y_main_loop_quit(YMainLoop *loop) {
  y_return_if_fail(loop != nullptr);
  loop->running = false;
}

bool y_main_loop_is_running(YMainLoop *loop) {
  y_return_val_if_fail(loop != nullptr, false);
  return loop->running;
}

bool y_source_remove(yuint id) {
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
  if (source->event_source) y__sd_event_source_set_priority(source->event_source, priority);
}

int y_source_get_priority(YSource *source) {
  y_return_val_if_fail(source != nullptr, 0);
  return source->priority;
}
