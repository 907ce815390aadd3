// Closures: a callback with its data and the marshaller that turns values
// into a call. Counted with the shared reference-count steps; notifiers run
// once at invalidation and once at finalisation.
#include <utility>
#include <vector>

#include "ylem/log.h"
#include "ylem/refcount.h"
#include "yobject/closure-private.h"

namespace {

struct Notifier {
  ypointer data;
  YClosureNotify notify;
};

struct Notifiers {
  std::vector<Notifier> on_invalidate;
  std::vector<Notifier> on_finalize;
};

// The lists are allocated on first use, so a closure without notifiers carries none;
// y_closure_unref deletes them with the last reference.
Notifiers &notifiers_of(YClosure *closure) {
  if (!closure->notifiers) closure->notifiers = new Notifiers;
  return *static_cast<Notifiers *>(closure->notifiers);
}

// Runs and forgets one list of notifiers; a notifier may add to the other.
void run_notifiers(YClosure *closure, std::vector<Notifier> Notifiers::*list) {
  if (!closure->notifiers) return;
  // Taken out before the calls: a notifier that adds to this same list then cannot disturb the
  // loop, and a second run does not repeat the old entries.
  std::vector<Notifier> run = std::move(static_cast<Notifiers *>(closure->notifiers)->*list);
  for (const Notifier &n : run) n.notify(n.data, closure);
}

// Marks the closure as inside its marshaller for the time of a call and
// keeps it alive even when the handler drops the last other reference.
class InMarshal {
 public:
  // The old flag is saved because a handler can invoke the same closure again; the inner guard
  // then puts back 1, not 0.
  explicit InMarshal(YClosure *closure) : closure_(closure), was_(closure->in_marshal) {
    y_closure_ref(closure_);
    closure_->in_marshal = 1;
  }
  ~InMarshal() {
    // Restored before the reference is dropped, as that may free the closure.
    closure_->in_marshal = was_;
    y_closure_unref(closure_);
  }
  InMarshal(const InMarshal &) = delete;
  InMarshal &operator=(const InMarshal &) = delete;

 private:
  YClosure *closure_;
  yuint was_;
};

}  // namespace

void y_closure_invoke_va(YClosure *closure, YVaClosureMarshal va_marshal, YValue *return_value,
                         ypointer instance, va_list args, int n_params, YType *param_types) {
  if (closure->is_invalid) return;
  // The emission's handler keeps the closure alive: no reference is taken.
  yuint was = closure->in_marshal;
  closure->in_marshal = 1;
  va_marshal(closure, return_value, instance, args, nullptr, n_params, param_types);
  closure->in_marshal = was;
}

extern "C" {

// The record is zeroed, so marshal is null and must be set before y_closure_invoke can call
// anything. sizeof_closure may exceed YClosure for a larger struct that begins with one. The
// single reference starts out floating, for y_closure_sink to claim.
YClosure *y_closure_new_simple(yuint sizeof_closure, ypointer data) {
  y_return_val_if_fail(sizeof_closure >= sizeof(YClosure), nullptr);
  auto *closure = static_cast<YClosure *>(y_malloc0(sizeof_closure));
  closure->ref_count = 1;
  closure->floating = 1;
  closure->data = data;
  return closure;
}

YClosure *y_cclosure_new(YCallback callback_func, ypointer user_data, YClosureNotify destroy_data) {
  y_return_val_if_fail(callback_func != nullptr, nullptr);
  YClosure *closure = y_closure_new_simple(sizeof(YCClosure), user_data);
  reinterpret_cast<YCClosure *>(closure)->callback = reinterpret_cast<ypointer>(callback_func);
  // Tied to finalisation, not invalidation, so user_data outlives a call still running when the
  // closure is invalidated.
  if (destroy_data) y_closure_add_finalize_notifier(closure, user_data, destroy_data);
  return closure;
}

YClosure *y_cclosure_new_swap(YCallback callback_func, ypointer user_data,
                              YClosureNotify destroy_data) {
  YClosure *closure = y_cclosure_new(callback_func, user_data, destroy_data);
  if (closure) closure->derivative_flag = 1;
  return closure;
}

YClosure *y_closure_ref(YClosure *closure) {
  y_return_val_if_fail(closure != nullptr, nullptr);
  y_return_val_if_fail(y_ref_count_get(closure->ref_count) > 0, nullptr);
  y_ref_count_inc(closure->ref_count);
  return closure;
}

void y_closure_sink(YClosure *closure) {
  y_return_if_fail(closure != nullptr);
  // The floating reference belongs to whoever sinks first; with none left,
  // the reference counts stay as their owners made them.
  if (!closure->floating) return;
  closure->floating = 0;
  y_closure_unref(closure);
}

void y_closure_invalidate(YClosure *closure) {
  y_return_if_fail(closure != nullptr);
  if (closure->is_invalid) return;
  // Keeps the closure alive through its notifiers, which may drop the other references. The flag
  // is set before they run, so a nested invalidate returns at once and the unref at the end does
  // not run them again.
  y_closure_ref(closure);
  closure->is_invalid = 1;
  run_notifiers(closure, &Notifiers::on_invalidate);
  y_closure_unref(closure);
}

void y_closure_unref(YClosure *closure) {
  y_return_if_fail(closure != nullptr);
  y_return_if_fail(y_ref_count_get(closure->ref_count) > 0);
  // The last reference goes through invalidation first, while the count is still 1. A notifier
  // that takes a reference of its own keeps the closure: the decrement below then does not reach
  // zero, and it lives on invalid.
  if (y_ref_count_get(closure->ref_count) == 1 && !closure->is_invalid) {
    // Invalidation notifiers may still use the closure: keep it for them.
    closure->is_invalid = 1;
    run_notifiers(closure, &Notifiers::on_invalidate);
  }
  if (!y_ref_count_dec(closure->ref_count)) return;
  run_notifiers(closure, &Notifiers::on_finalize);
  delete static_cast<Notifiers *>(closure->notifiers);
  y_free(closure);
}

void y_closure_set_marshal(YClosure *closure, YClosureMarshal marshal) {
  y_return_if_fail(closure != nullptr);
  y_return_if_fail(marshal != nullptr);
  closure->marshal = marshal;
}

// Notifiers added after invalidation never run, as both places that run the list check is_invalid
// first.
void y_closure_add_invalidate_notifier(YClosure *closure, ypointer notify_data,
                                       YClosureNotify notify_func) {
  y_return_if_fail(closure != nullptr);
  y_return_if_fail(notify_func != nullptr);
  notifiers_of(closure).on_invalidate.push_back({notify_data, notify_func});
}

void y_closure_add_finalize_notifier(YClosure *closure, ypointer notify_data,
                                     YClosureNotify notify_func) {
  y_return_if_fail(closure != nullptr);
  y_return_if_fail(notify_func != nullptr);
  notifiers_of(closure).on_finalize.push_back({notify_data, notify_func});
}

void y_closure_invoke(YClosure *closure, YValue *return_value, yuint n_param_values,
                      const YValue *param_values, ypointer invocation_hint) {
  y_return_if_fail(closure != nullptr);
  // An invalidated closure is skipped silently, and return_value stays as the caller set it.
  if (closure->is_invalid) return;
  if (!closure->marshal) {
    y_critical("y_closure_invoke: closure %p has no marshaller", static_cast<void *>(closure));
    return;
  }
  InMarshal guard(closure);
  closure->marshal(closure, return_value, n_param_values, param_values, invocation_hint, nullptr);
}

}  // extern "C"
