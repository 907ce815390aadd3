// Signals: named emissions on instances of a type, delivered to connected
// closures in connection order around the class handler. Bookkeeping is
// under one lock that is never held while a handler runs; a handler list
// snapshot holds each handler, so handlers may connect, disconnect (also
// themselves), emit again or drop the instance while an emission runs.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "ylem/log.h"
#include "ylem/refcount.h"
#include "yobject/closure-private.h"
#include "yobject/object-private.h"
#include "yobject/signal-private.h"
#include "yobject/type.h"
#include "yobject/value-private.h"

namespace {

// Creates signal records, keeps a list of connected handlers on each instance and runs emissions.
// A name or id is first resolved to a record that fits the instance's type; an emission then
// copies the matching handlers under the lock, lets go of it and walks the copy, calling closures
// and class handler and combining their results. Disconnecting and blocking change the handler
// itself, which a running emission checks before it calls it. Handlers taken off a list are
// released after unlocking, because their closures' notifiers may call back in here. A
// thread-local chain of emissions lets a stop request find its target.
struct SignalNode {
  yuint id = 0;
  std::string name;
  YType itype = 0;
  YSignalFlags flags = YSignalFlags(0);
  yuint class_offset = 0;
  YSignalAccumulator accumulator = nullptr;
  ypointer accu_data = nullptr;
  YSignalCMarshaller c_marshaller = nullptr;
  std::atomic<YSignalCVaMarshaller> va_marshaller{nullptr};
  YType return_type = Y_TYPE_NONE;
  std::vector<YType> param_types;  // with Y_SIGNAL_TYPE_STATIC_SCOPE where given
};

// Held by the instance's list and by every emission snapshot; the last
// reference, always after the handler left the list, drops its closure.
struct Handler : YThreadSafeRefCounted<Handler> {
  Handler(yulong id, yuint signal_id, YQuark detail, YClosure *closure, bool after,
          bool signal_marshalled, YObject *instance)
      : id(id),
        signal_id(signal_id),
        detail(detail),
        closure(closure),
        after(after),
        signal_marshalled(signal_marshalled),
        instance(instance) {}
  ~Handler() {
    // Invalidation runs the notifier added at connection, which finds `disconnected` set and does
    // nothing. It can also run the closure owner's notifiers, so the last reference must not go
    // while the signal lock is held: the mutex is not recursive.
    y_closure_invalidate(closure);
    y_closure_unref(closure);
  }

  yulong id;
  yuint signal_id;
  YQuark detail;
  YClosure *closure;
  bool after;
  bool signal_marshalled;  // the closure runs through the signal's marshallers
  // A plain pointer that keeps nothing alive. disconnect_invalidated follows it only while the
  // handler is still marked as connected, and finalising the instance marks its handlers first.
  YObject *instance;
  YCallback c_handler = nullptr;  // set for handlers made from a C function
  // Set under the lock when the handler leaves the list, and read without it by emissions whose
  // snapshot still holds the handler.
  std::atomic<bool> disconnected{false};
  // A count, not a flag: a handler blocked twice stays silent until it has been unblocked twice.
  std::atomic<int> blocked{0};
};

using HandlerRef = YRef<Handler>;
using HandlerList = std::vector<HandlerRef>;

// The handler list of an instance (under the signal lock), or null.
HandlerList *handlers_of(YObject *instance) {
  // Null covers an object without extras, one that has had no handler yet, and one whose list
  // finalisation has already taken away.
  YObjectExtras *extras = y_object_peek_extras(instance);
  return extras ? static_cast<HandlerList *>(extras->handlers) : nullptr;
}

// Signal records never go away; emissions read them without the lock. They
// sit in blocks made as ids reach them, so a process that creates a handful
// of signals does not zero (and fault in) room for all of them at start-up.
constexpr yuint kSignalBlockSize = 1u << 8;
constexpr yuint kSignalBlocks = 1u << 8;
// 256 blocks of 256 records make room for 65536 signals; y_signal_new refuses the next one.
constexpr yuint kMaxSignals = kSignalBlockSize * kSignalBlocks;

struct SignalBlock {
  std::atomic<SignalNode *> nodes[kSignalBlockSize];
};

struct Signals {
  std::mutex lock;                                   // the handler lists, the names and new records
  std::atomic<SignalBlock *> blocks[kSignalBlocks];  // (id - 1) / kSignalBlockSize
  // Raised last when a signal is added, so for an id up to this count both the block and the
  // record are already in place for readers without the lock.
  std::atomic<yuint> n_nodes{0};
  std::unordered_map<std::string, std::vector<yuint>> by_name;
  // Shared by all instances and starting at 1, which leaves 0 free to report a connection that was
  // not made.
  yulong next_handler_id = 1;
};

Signals &signals() {
  static Signals *s = new Signals;  // lives for the whole process
  return *s;
}

// Makes "size_changed" and "size-changed" the same signal, as both become "size-changed". The
// length is passed in so that the part before a "::" can be converted without ending the string
// there.
std::string canonical(const char *name, size_t n) {
  std::string out(name, n);
  for (char &c : out)
    if (c == '_') c = '-';
  return out;
}

// Accepts an ASCII letter followed by letters, digits, '-' or '_'; null and the empty string fail
// on the first test. A ':' is refused, which keeps "::" free as the separator before a detail.
bool is_valid_name(const char *name) {
  if (!name || !((*name >= 'a' && *name <= 'z') || (*name >= 'A' && *name <= 'Z'))) return false;
  for (const char *p = name; *p; p++)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
          *p == '-' || *p == '_'))
      return false;
  return true;
}

// Ids start at 1, so 0 and ids past the count give null. Id 257 has index 256 and so sits in block
// 1 at slot 0.
SignalNode *node_at(Signals &s, yuint id) {
  if (id < 1 || id > s.n_nodes.load(std::memory_order_acquire)) return nullptr;
  SignalBlock *block = s.blocks[(id - 1) / kSignalBlockSize].load(std::memory_order_acquire);
  return block->nodes[(id - 1) % kSignalBlockSize].load(std::memory_order_acquire);
}

yuint lookup_locked(Signals &s, const std::string &name, YType itype) {
  auto it = s.by_name.find(name);
  if (it == s.by_name.end()) return 0;
  // Unrelated types may each have a signal of this name, so the ids are tried until one belongs to
  // itype or to a type it derives from or implements. The caller holds the lock, since a new
  // signal may change the map and this vector.
  for (yuint id : it->second)
    if (y_type_is_a(itype, node_at(s, id)->itype)) return id;
  return 0;
}

// Splits "name" or "name::detail"; false for an unknown name or a detail
// that the signal does not take.
bool parse_detailed(const char *func, const char *detailed, YType itype, yuint *id,
                    YQuark *detail) {
  // For "notify::value" the name is the 6 characters before the separator and the detail is what
  // follows it, "value".
  const char *sep = strstr(detailed, "::");
  std::string name = canonical(detailed, sep ? size_t(sep - detailed) : strlen(detailed));
  Signals &s = signals();
  YSignalFlags flags;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    *id = lookup_locked(s, name, itype);
    flags = *id ? node_at(s, *id)->flags : YSignalFlags(0);
  }
  if (!*id) {
    y_critical("%s: signal '%s' is invalid for type '%s'", func, detailed,
               y_type_name(itype) ? y_type_name(itype) : "(unknown)");
    return false;
  }
  *detail = 0;
  if (sep) {
    // `sep[2]` is the terminator for a name such as "notify::". That is refused, because an empty
    // detail would otherwise have to pass for no detail at all.
    if (!(flags & Y_SIGNAL_DETAILED) || !sep[2]) {
      y_critical("%s: signal '%s' does not take the detail in '%s'", func, name.c_str(), detailed);
      return false;
    }
    *detail = y_quark_from_string(sep + 2);
  }
  return true;
}

// The invalidation notifier of every handler's closure. A handler that is
// still connected (its closure invalidated by another owner) goes; one being
// released has been disconnected already.
void disconnect_invalidated(ypointer data, YClosure *) {
  auto *h = static_cast<Handler *>(data);
  // Without this test the handler's own destructor would come back here and ask to disconnect an
  // id that has left the list, which logs a warning. The disconnect takes the signal lock, so a
  // closure that is still connected must not be invalidated with the lock held.
  if (!h->disconnected.load(std::memory_order_acquire))
    y_signal_handler_disconnect(h->instance, h->id);
}

// Marks and takes out of the instance's list every handler `matches` picks;
// the caller drops them outside the lock. The signal lock must be held.
template <typename Match>
std::vector<HandlerRef> take_handlers_locked(YObject *instance, Match matches) {
  std::vector<HandlerRef> taken;
  HandlerList *list = handlers_of(instance);
  if (!list) return taken;
  auto kept = list->begin();
  // Closes the gaps in one pass and keeps the connection order: picking B out of A, B, C leaves A,
  // C in the list and B in `taken`. The slots left over at the end are erased after the loop.
  for (HandlerRef &h : *list) {
    if (matches(h.get())) {
      // Marking tells emissions that already hold the handler in a snapshot to skip it from now
      // on; removing it from the list alone would not reach them.
      h->disconnected.store(true, std::memory_order_release);
      taken.push_back(std::move(h));
    } else {
      *kept++ = std::move(h);
    }
  }
  list->erase(kept, list->end());
  return taken;
}

// The handler with the id, or null; the signal lock must be held.
Handler *find_handler_locked(YObject *instance, yulong id) {
  if (HandlerList *list = handlers_of(instance))
    for (const HandlerRef &h : *list)
      if (h->id == id) return h.get();
  return nullptr;
}

// The handlers of one emission; most emissions reach only a few, so the
// first few sit in room on the stack, made and dropped one by one.
class Snapshot {
 public:
  Snapshot() = default;
  Snapshot(const Snapshot &) = delete;
  Snapshot &operator=(const Snapshot &) = delete;
  // Destroys just the slots that were constructed. Past eight handlers the inline slots are
  // moved-from references, which still need their destructor run.
  ~Snapshot() { std::destroy_n(inline_refs(), std::min(n_, kInline)); }
  void add(const HandlerRef &h) {
    // Handlers one to eight are built in place. The ninth first moves those eight to the vector
    // and then goes behind them, so the snapshot stays one contiguous range in connection order.
    if (n_ < kInline) {
      new (inline_refs() + n_) HandlerRef(h);
    } else {
      // Past the inline room every handler moves to the vector, in order.
      if (n_ == kInline)
        more_.assign(std::make_move_iterator(inline_refs()),
                     std::make_move_iterator(inline_refs() + kInline));
      more_.push_back(h);
    }
    n_++;
  }
  // The switch must agree with add(): at eight handlers the range is still inline, at nine it is
  // in the vector.
  const HandlerRef *begin() const { return n_ <= kInline ? inline_refs() : more_.data(); }
  const HandlerRef *end() const { return begin() + n_; }

 private:
  static constexpr size_t kInline = 8;
  HandlerRef *inline_refs() const {
    // The room is raw bytes in which placement new has made references, so the pointer has to be
    // laundered before it may be used to reach them.
    return std::launder(reinterpret_cast<HandlerRef *>(const_cast<std::byte *>(inline_)));
  }
  alignas(HandlerRef) std::byte inline_[kInline * sizeof(HandlerRef)];
  std::vector<HandlerRef> more_;
  size_t n_ = 0;
};

class Emission;
// The innermost emission running on this thread; each links to the one it
// runs inside. What y_signal_stop_emission looks through.
thread_local Emission *innermost_emission = nullptr;

// One emission: the signal's record as it was when the emission started,
// the arguments as values or as a va_list, and the accumulated result.
class Emission {
 public:
  // The va_list marshaller is read once here, so a y_signal_set_va_marshaller on another thread
  // cannot switch it between two handlers of the same emission.
  Emission(YObject *instance, const SignalNode &node, YQuark detail)
      : instance_(instance),
        node_(node),
        va_marshaller_(node.va_marshaller.load(std::memory_order_acquire)),
        hint_{node.id, detail, Y_SIGNAL_RUN_FIRST} {}
  ~Emission() {
    // The bound is inclusive because slot 0 holds the instance and the parameters follow it: two
    // parameters mean three values.
    if (collected_)
      for (size_t i = 0; i <= node_.param_types.size(); i++) y_value_unset(&collected_values_[i]);
  }
  Emission(const Emission &) = delete;
  Emission &operator=(const Emission &) = delete;

  void set_values(const YValue *values) { values_ = values; }
  void set_va(YVaArgs *args) { args_ = args; }

  // Runs every stage; `result` is initialised to the return type or null.
  void run(YValue *result) {
    result_ = result;
    Snapshot snapshot;
    {
      Signals &s = signals();
      std::lock_guard<std::mutex> guard(s.lock);
      // A handler connected without a detail takes every emission of its signal, one with a detail
      // only those that carry the same. Emitting "notify::value" picks handlers of "notify" and
      // "notify::value" but not of "notify::other". Handlers connected after this point wait for
      // the next emission.
      if (auto *list = handlers_of(instance_))
        for (const HandlerRef &h : *list)
          if (h->signal_id == node_.id && (!h->detail || h->detail == hint_.detail))
            snapshot.add(h);
    }
    y_ref_count_inc(instance_->ref_count);  // a handler may drop the last other reference
    outer_ = innermost_emission;
    innermost_emission = this;
    // Becomes false when an accumulator ends the emission or a handler stops it. The remaining
    // handlers and the last-stage class handler are then skipped, but not the cleanup stage.
    bool go_on = true;
    if (node_.flags & Y_SIGNAL_RUN_FIRST) go_on = run_class(Y_SIGNAL_RUN_FIRST);
    hint_.run_type = Y_SIGNAL_RUN_FIRST;
    for (const HandlerRef &h : snapshot)
      if (go_on && !h->after) go_on = run_handler(*h);
    if (go_on && (node_.flags & Y_SIGNAL_RUN_LAST)) go_on = run_class(Y_SIGNAL_RUN_LAST);
    // Handlers connected to run after see the last stage in their hint even when the signal has no
    // class handler to run in it.
    hint_.run_type = Y_SIGNAL_RUN_LAST;
    for (const HandlerRef &h : snapshot)
      if (go_on && h->after) go_on = run_handler(*h);
    if (node_.flags & Y_SIGNAL_RUN_CLEANUP) {
      YValue *kept = result_;
      result_ = nullptr;  // the cleanup handler's result is not the emission's
      run_class(Y_SIGNAL_RUN_CLEANUP);
      result_ = kept;
    }
    // Leaves the chain before the reference is dropped. That may be the last one, and signals
    // emitted while the object is finalised must not find this emission as their outer one.
    innermost_emission = outer_;
    y_object_unref_valid(instance_);
  }

  // Whether this is an emission of the signal on the instance with the
  // detail (0 matches any).
  bool is_of(YObject *instance, yuint signal_id, YQuark detail) const {
    return instance_ == instance && node_.id == signal_id && (!detail || detail == hint_.detail);
  }
  // Sets a flag and no more: the handler that asked for the stop runs to its end, and the flag is
  // looked at when it returns.
  void stop() { stopped_ = true; }
  Emission *outer() const { return outer_; }

 private:
  bool run_handler(const Handler &h) {
    if (stopped_) return false;
    // Both are read just before the call, so a handler may disconnect or block a later one of the
    // same emission. Returning true passes over this handler without ending the emission.
    if (h.disconnected.load(std::memory_order_acquire) ||
        h.blocked.load(std::memory_order_acquire) > 0)
      return true;
    return invoke(h.closure, h.signal_marshalled) && !stopped_;
  }

  bool run_class(YSignalFlags stage) {
    // The cleanup stage runs even in a stopped emission, so a class can rely on it to undo what
    // its first stage did.
    if (stopped_ && stage != Y_SIGNAL_RUN_CLEANUP) return false;
    if (!node_.class_offset) return true;
    // The pointer is read from the class of the instance itself, not of the type that declared the
    // signal, so a subtype's override is what runs. An offset of 0 or a null pointer means no
    // class handler, and the emission goes on.
    auto *klass = reinterpret_cast<char *>(instance_->y_type_instance.y_class);
    void *fn = *reinterpret_cast<void **>(klass + node_.class_offset);
    if (!fn) return true;
    hint_.run_type = stage;
    // A closure of the emission's own, around the class's function pointer.
    YCClosure cc;
    // Clearing leaves the closure without data or notifiers. It lives on the stack for this one
    // call, and its single reference is not meant to be given up by anyone.
    memset(&cc, 0, sizeof cc);
    cc.closure.ref_count = 1;
    cc.closure.marshal = node_.c_marshaller;
    cc.callback = fn;
    return invoke(&cc.closure, true) && !stopped_;
  }

  // Calls one closure and merges its result; false means that the accumulator wants no further
  // handlers. The direct va_list route needs three things: arguments that came as a va_list, a
  // closure run by the signal's marshallers, and a va_list marshaller. Without one of them the
  // arguments go in as values.
  bool invoke(YClosure *closure, bool signal_marshalled) {
    bool has_result = result_ && node_.return_type != Y_TYPE_NONE;
    YValue handler_result = Y_VALUE_INIT;
    // A fresh value for each call, so a closure that sets no result cannot pass on what the one
    // before it returned.
    if (has_result) y_value_init(&handler_result, node_.return_type & ~Y_SIGNAL_TYPE_STATIC_SCOPE);
    YValue *rv = has_result ? &handler_result : nullptr;
    if (args_ && signal_marshalled && va_marshaller_) {
      YVaArgs copy;
      // Reading a va_list uses it up. Working on a copy leaves `args_` at the first parameter for
      // the next handler.
      va_copy(copy.ap, args_->ap);
      y_closure_invoke_va(closure, va_marshaller_, rv, instance_, copy.ap,
                          static_cast<int>(node_.param_types.size()),
                          const_cast<YType *>(node_.param_types.data()));
      va_end(copy.ap);
    } else {
      const YValue *values = values_ ? values_ : collect_values();
      y_closure_invoke(closure, rv, static_cast<yuint>(node_.param_types.size() + 1), values,
                       &hint_);
    }
    if (!has_result) return true;
    bool go_on = true;
    if (node_.accumulator) {
      go_on = node_.accumulator(&hint_, result_, &handler_result, node_.accu_data);
    } else {
      // Without an accumulator the last handler's result is the emission's.
      YValue old = *result_;
      *result_ = handler_result;
      // The two values trade places without a copy, and the unset below then releases the earlier
      // result. After handlers returning 1, 2 and 3 the emission's result is 3.
      handler_result = old;
    }
    y_value_unset(&handler_result);
    return go_on;
  }

  // The arguments of a va_list emission as values, made once, for closures
  // that have no va_list marshaller.
  const YValue *collect_values() {
    // The flag makes later closures of the emission share the first one's array, and tells the
    // destructor that there are values to unset.
    if (!collected_) {
      collected_ = true;
      size_t n = node_.param_types.size() + 1;
      // Eight inline values hold the instance and up to seven parameters; from eight parameters on
      // the vector takes over.
      if (n > kInlineValues) {
        more_values_.resize(n);
        collected_values_ = more_values_.data();
      }
      // The inline array is left uninitialised by the constructor, so it has to be cleared before
      // the values are initialised. Emissions that stay on the va_list route do not pay for it.
      memset(collected_values_, 0, n * sizeof(YValue));
      y_value_init(&collected_values_[0], Y_TYPE_FROM_INSTANCE(instance_));
      y_value_set_object(&collected_values_[0], instance_);
      YVaArgs copy;
      va_copy(copy.ap, args_->ap);
      for (size_t i = 1; i < n; i++)
        y_value_collect(&collected_values_[i], node_.param_types[i - 1], &copy, true);
      va_end(copy.ap);
    }
    return collected_values_;
  }

  YObject *instance_;
  Emission *outer_ = nullptr;
  bool stopped_ = false;
  const SignalNode &node_;
  YSignalCVaMarshaller va_marshaller_;
  YSignalInvocationHint hint_;
  const YValue *values_ = nullptr;
  YVaArgs *args_ = nullptr;
  YValue *result_ = nullptr;
  bool collected_ = false;
  static constexpr size_t kInlineValues = 8;
  YValue inline_values_[kInlineValues];
  std::vector<YValue> more_values_;
  YValue *collected_values_ = inline_values_;
};

// The signal's record, or null with a critical report.
const SignalNode *signal_for_instance(const char *func, YObject *instance, yuint signal_id,
                                      YQuark detail) {
  // The type check matters because ids are plain numbers: with an instance of another type,
  // run_class would read a function pointer at an offset that means nothing in that class.
  const SignalNode *node = node_at(signals(), signal_id);
  if (!node || !y_type_is_a(Y_TYPE_FROM_INSTANCE(instance), node->itype)) {
    y_critical("%s: signal id '%u' is invalid for instance '%p'", func, signal_id,
               static_cast<void *>(instance));
    return nullptr;
  }
  if (detail && !(node->flags & Y_SIGNAL_DETAILED)) {
    y_critical("%s: signal id '%u' does not support details", func, signal_id);
    return nullptr;
  }
  return node;
}

void emit_va(YObject *instance, const SignalNode &node, YQuark detail, YVaArgs *args) {
  void *location = nullptr;
  if (node.return_type != Y_TYPE_NONE) {
    // The place for the result follows the parameters in the argument list. A copy is stepped over
    // them, storing nothing, to reach it: with two parameters it is the third argument. The
    // original list stays at the start for the handlers.
    YVaArgs skip;
    va_copy(skip.ap, args->ap);
    for (YType t : node.param_types) y_value_collect(nullptr, t, &skip, false);
    location = va_arg(skip.ap, void *);
    va_end(skip.ap);
  }
  YValue result = Y_VALUE_INIT;
  if (node.return_type != Y_TYPE_NONE)
    y_value_init(&result, node.return_type & ~Y_SIGNAL_TYPE_STATIC_SCOPE);
  {
    // The inner scope ends the emission, and with it the collected arguments, before the result is
    // stored with the caller.
    Emission emission(instance, node, detail);
    emission.set_va(args);
    emission.run(node.return_type != Y_TYPE_NONE ? &result : nullptr);
  }
  if (node.return_type != Y_TYPE_NONE) {
    y_value_store_to(&result, location);
    y_value_unset(&result);
  }
}

}  // namespace

void y_signal_handlers_destroy(YObject *instance) {
  HandlerList *list;
  {
    std::lock_guard<std::mutex> guard(signals().lock);
    list = handlers_of(instance);
    // Unhooking the list under the lock means later lookups find no handlers. Marking them as well
    // keeps their closures' notifiers from trying to disconnect from the dying instance, and
    // silences snapshots that still hold them.
    if (list) y_object_peek_extras(instance)->handlers = nullptr;
    if (list)
      for (const HandlerRef &h : *list) h->disconnected.store(true, std::memory_order_release);
  }
  delete list;  // drops the handlers, outside the lock
}

extern "C" {

yuint y_signal_new(const char *signal_name, YType itype, YSignalFlags signal_flags,
                   yuint class_offset, YSignalAccumulator accumulator, ypointer accu_data,
                   YSignalCMarshaller c_marshaller, YType return_type, yuint n_params, ...) {
  y_return_val_if_fail(is_valid_name(signal_name), 0);
  y_return_val_if_fail(y_type_is_a(itype, Y_TYPE_OBJECT), 0);
  y_return_val_if_fail(c_marshaller != nullptr, 0);
  // An accumulator merges handler results, so it makes no sense for a signal that returns nothing.
  y_return_val_if_fail(accumulator == nullptr || return_type != Y_TYPE_NONE, 0);
  y_return_val_if_fail(return_type == Y_TYPE_NONE ||
                           y_value_type_is_valid(return_type & ~Y_SIGNAL_TYPE_STATIC_SCOPE),
                       0);
  auto *node = new SignalNode;
  node->name = canonical(signal_name, strlen(signal_name));
  node->itype = itype;
  node->flags = signal_flags;
  node->class_offset = class_offset;
  node->accumulator = accumulator;
  node->accu_data = accu_data;
  node->c_marshaller = c_marshaller;
  node->return_type = return_type;
  va_list args;
  va_start(args, n_params);
  for (yuint i = 0; i < n_params; i++) node->param_types.push_back(va_arg(args, YType));
  va_end(args);
  // The static-scope flag travels inside the type number and is masked out here, as the check is
  // about the type beneath it. The record has not been published yet, so it can simply be deleted.
  for (YType t : node->param_types)
    if (!y_value_type_is_valid(t & ~Y_SIGNAL_TYPE_STATIC_SCOPE)) {
      y_critical("y_signal_new: parameter type %u of signal '%s' is not a value type", t,
                 signal_name);
      delete node;
      return 0;
    }
  Signals &s = signals();
  // One hold of the lock covers the search for the name and the insertion, so two threads cannot
  // both add the same signal to a type.
  std::lock_guard<std::mutex> guard(s.lock);
  yuint n = s.n_nodes.load(std::memory_order_relaxed);
  // The lookup also finds signals of ancestors, so a subtype cannot declare a name that it already
  // inherits.
  if (lookup_locked(s, node->name, itype) || n == kMaxSignals) {
    y_critical("y_signal_new: type '%s' cannot have another signal '%s'", y_type_name(itype),
               signal_name);
    delete node;
    return 0;
  }
  node->id = n + 1;
  std::atomic<SignalBlock *> &slot = s.blocks[n / kSignalBlockSize];
  // A new block is due when the count is 0, 256, 512 and so on. The block, the record and then the
  // count are stored in that order, so a reader that sees the new count finds the other two.
  if (n % kSignalBlockSize == 0) slot.store(new SignalBlock{}, std::memory_order_release);
  slot.load(std::memory_order_relaxed)
      ->nodes[n % kSignalBlockSize]
      .store(node, std::memory_order_release);
  s.n_nodes.store(n + 1, std::memory_order_release);
  s.by_name[node->name].push_back(node->id);
  return node->id;
}

void y_signal_set_va_marshaller(yuint signal_id, YType instance_type,
                                YSignalCVaMarshaller va_marshaller) {
  SignalNode *node = node_at(signals(), signal_id);
  y_return_if_fail(node != nullptr);
  y_return_if_fail(y_type_is_a(instance_type, node->itype));
  // May come while emissions run: those under way keep the marshaller they started with, and later
  // ones pick up this one.
  node->va_marshaller.store(va_marshaller, std::memory_order_release);
}

yuint y_signal_lookup(const char *name, YType itype) {
  y_return_val_if_fail(name != nullptr, 0);
  Signals &s = signals();
  std::lock_guard<std::mutex> guard(s.lock);
  return lookup_locked(s, canonical(name, strlen(name)), itype);
}

const char *y_signal_name(yuint signal_id) {
  SignalNode *node = node_at(signals(), signal_id);
  // The string stays valid for the life of the process, as records are not freed.
  return node ? node->name.c_str() : nullptr;
}

yulong y_signal_connect_closure_by_id(ypointer instance, yuint signal_id, YQuark detail,
                                      YClosure *closure, yboolean after) {
  y_return_val_if_fail(Y_IS_OBJECT(instance), 0);
  y_return_val_if_fail(closure != nullptr, 0);
  auto *object = static_cast<YObject *>(instance);
  const SignalNode *node = signal_for_instance(__func__, object, signal_id, detail);
  if (!node) return 0;
  // Noted before the signal's marshaller is filled in, since afterwards the two cases look alike.
  // A closure that brought its own marshaller has to be called through it, with the arguments as
  // values.
  bool signal_marshalled = closure->marshal == nullptr;
  if (signal_marshalled) closure->marshal = node->c_marshaller;
  y_closure_ref(closure);  // the handler's own reference, once a floating one is dropped
  y_closure_sink(closure);
  Signals &s = signals();
  std::lock_guard<std::mutex> guard(s.lock);
  auto *h = new Handler(s.next_handler_id++, signal_id, detail, closure, after != FALSE,
                        signal_marshalled, object);
  // A closure invalidated by its owner takes its handler with it.
  y_closure_add_invalidate_notifier(closure, h, disconnect_invalidated);
  YObjectExtras &extras = y_object_extras(object);
  if (!extras.handlers) extras.handlers = new HandlerList;
  // Adding at the end is what makes list order connection order.
  static_cast<HandlerList *>(extras.handlers)->push_back(HandlerRef::adopt(h));
  return h->id;
}

yulong y_signal_connect_closure(ypointer instance, const char *detailed_signal, YClosure *closure,
                                yboolean after) {
  y_return_val_if_fail(Y_IS_OBJECT(instance), 0);
  y_return_val_if_fail(detailed_signal != nullptr, 0);
  y_return_val_if_fail(closure != nullptr, 0);
  yuint id;
  YQuark detail;
  if (!parse_detailed(__func__, detailed_signal, Y_TYPE_FROM_INSTANCE(instance), &id, &detail))
    return 0;
  return y_signal_connect_closure_by_id(instance, id, detail, closure, after);
}

yulong y_signal_connect_data(ypointer instance, const char *detailed_signal, YCallback c_handler,
                             ypointer data, YClosureNotify destroy_data,
                             YConnectFlags connect_flags) {
  y_return_val_if_fail(Y_IS_OBJECT(instance), 0);
  y_return_val_if_fail(detailed_signal != nullptr, 0);
  y_return_val_if_fail(c_handler != nullptr, 0);
  yuint id;
  YQuark detail;
  if (!parse_detailed(__func__, detailed_signal, Y_TYPE_FROM_INSTANCE(instance), &id, &detail))
    return 0;
  YClosure *closure = (connect_flags & Y_CONNECT_SWAPPED)
                          ? y_cclosure_new_swap(c_handler, data, destroy_data)
                          : y_cclosure_new(c_handler, data, destroy_data);
  yulong handler_id = y_signal_connect_closure_by_id(instance, id, detail, closure,
                                                     (connect_flags & Y_CONNECT_AFTER) != 0);
  // Remembered for y_signal_handlers_disconnect_by_func.
  std::lock_guard<std::mutex> guard(signals().lock);
  // The lock was released after connecting, so another thread may have removed the handler by now,
  // and a failed connection gave id 0, which no handler has. Both cases end in null here.
  if (Handler *h = find_handler_locked(static_cast<YObject *>(instance), handler_id))
    h->c_handler = c_handler;
  return handler_id;
}

void y_signal_handler_disconnect(ypointer instance, yulong handler_id) {
  y_return_if_fail(Y_IS_OBJECT(instance));
  y_return_if_fail(handler_id > 0);
  // Declared outside the locked block, so the handler is released after the lock is. Its closure's
  // destroy notifier may then use signals itself.
  std::vector<HandlerRef> taken;
  {
    std::lock_guard<std::mutex> guard(signals().lock);
    taken = take_handlers_locked(static_cast<YObject *>(instance),
                                 [handler_id](Handler *h) { return h->id == handler_id; });
  }
  if (taken.empty())
    y_warning("y_signal_handler_disconnect: instance '%p' has no handler with id '%lu'", instance,
              handler_id);
}

yboolean y_signal_handler_is_connected(ypointer instance, yulong handler_id) {
  y_return_val_if_fail(Y_IS_OBJECT(instance), FALSE);
  std::lock_guard<std::mutex> guard(signals().lock);
  // Looks at the list alone, so the answer is false from the moment of disconnection, even while a
  // running emission still holds the handler.
  return find_handler_locked(static_cast<YObject *>(instance), handler_id) != nullptr;
}

namespace {

void change_block(const char *func, ypointer instance, yulong handler_id, int by) {
  std::lock_guard<std::mutex> guard(signals().lock);
  Handler *h = find_handler_locked(static_cast<YObject *>(instance), handler_id);
  if (!h) {
    y_warning("%s: instance '%p' has no handler with id '%lu'", func, instance, handler_id);
    return;
  }
  // The test and the change below happen under one hold of the lock, so two unblocks at once
  // cannot both see a count of 1 and take it to -1.
  if (by < 0 && h->blocked.load() == 0) {
    y_critical("%s: handler '%lu' of instance '%p' is not blocked", func, handler_id, instance);
    return;
  }
  h->blocked.fetch_add(by, std::memory_order_acq_rel);
}

yuint disconnect_matching(ypointer instance, bool (*matches)(Handler *, YCallback, ypointer),
                          YCallback func, ypointer data) {
  std::vector<HandlerRef> taken;
  {
    std::lock_guard<std::mutex> guard(signals().lock);
    taken = take_handlers_locked(static_cast<YObject *>(instance),
                                 [&](Handler *h) { return matches(h, func, data); });
  }
  return static_cast<yuint>(taken.size());  // the handlers go with `taken`
}

}  // namespace

void y_signal_handler_block(ypointer instance, yulong handler_id) {
  y_return_if_fail(Y_IS_OBJECT(instance));
  y_return_if_fail(handler_id > 0);
  change_block(__func__, instance, handler_id, 1);
}

void y_signal_handler_unblock(ypointer instance, yulong handler_id) {
  y_return_if_fail(Y_IS_OBJECT(instance));
  y_return_if_fail(handler_id > 0);
  change_block(__func__, instance, handler_id, -1);
}

yuint y_signal_handlers_disconnect_by_func(ypointer instance, YCallback func, ypointer data) {
  y_return_val_if_fail(Y_IS_OBJECT(instance), 0);
  y_return_val_if_fail(func != nullptr, 0);
  return disconnect_matching(
      instance,
      [](Handler *h, YCallback f, ypointer d) {
        // Handlers connected from a ready-made closure have no function recorded and do not match,
        // whatever data they carry.
        return h->c_handler == f && h->closure->data == d;
      },
      func, data);
}

yuint y_signal_handlers_disconnect_by_data(ypointer instance, ypointer data) {
  y_return_val_if_fail(Y_IS_OBJECT(instance), 0);
  return disconnect_matching(
      instance, [](Handler *h, YCallback, ypointer d) { return h->closure->data == d; }, nullptr,
      data);
}

yboolean y_signal_has_handler_pending(ypointer instance, yuint signal_id, YQuark detail,
                                      yboolean may_be_blocked) {
  y_return_val_if_fail(Y_IS_OBJECT(instance), FALSE);
  auto *object = static_cast<YObject *>(instance);
  if (!signal_for_instance(__func__, object, signal_id, detail)) return FALSE;
  std::lock_guard<std::mutex> guard(signals().lock);
  // Counts connected handlers only; a class handler does not make the answer true. With detail 0
  // just the handlers connected without a detail qualify.
  if (HandlerList *list = handlers_of(object))
    for (const HandlerRef &h : *list)
      if (h->signal_id == signal_id && (!h->detail || h->detail == detail) &&
          (may_be_blocked || h->blocked.load() == 0))
        return TRUE;
  return FALSE;
}

void y_signal_stop_emission(ypointer instance, yuint signal_id, YQuark detail) {
  y_return_if_fail(Y_IS_OBJECT(instance));
  auto *object = static_cast<YObject *>(instance);
  if (!signal_for_instance(__func__, object, signal_id, detail)) return;
  // Walks from the innermost emission outwards and stops the first match, so when a signal is
  // emitted again from its own handler the outer run goes on. The chain belongs to the thread, so
  // emissions on other threads are out of reach.
  for (Emission *e = innermost_emission; e; e = e->outer())
    if (e->is_of(object, signal_id, detail)) {
      e->stop();
      return;
    }
  y_warning("%s: no emission of signal '%s' to stop for instance '%p'", __func__,
            y_signal_name(signal_id), instance);
}

void y_signal_stop_emission_by_name(ypointer instance, const char *detailed_signal) {
  y_return_if_fail(Y_IS_OBJECT(instance));
  y_return_if_fail(detailed_signal != nullptr);
  yuint id;
  YQuark detail;
  if (parse_detailed(__func__, detailed_signal, Y_TYPE_FROM_INSTANCE(instance), &id, &detail))
    y_signal_stop_emission(instance, id, detail);
}

void y_signal_emitv(const YValue *instance_and_params, yuint signal_id, YQuark detail,
                    YValue *return_value) {
  y_return_if_fail(instance_and_params != nullptr);
  void *instance = instance_and_params[0].data[0].v_pointer;
  y_return_if_fail(Y_IS_OBJECT(instance));
  const SignalNode *found =
      signal_for_instance(__func__, static_cast<YObject *>(instance), signal_id, detail);
  if (!found) return;
  const SignalNode &node = *found;
  // The arguments are checked before the emission starts, so a mismatch in the last one means that
  // no handler has run. Value 0 is the instance, hence the offset of 1.
  for (size_t i = 0; i < node.param_types.size(); i++)
    if (!Y_VALUE_HOLDS(&instance_and_params[i + 1],
                       node.param_types[i] & ~Y_SIGNAL_TYPE_STATIC_SCOPE)) {
      y_critical("y_signal_emitv: argument %zu of signal '%s' holds a '%s' value, not '%s'", i + 1,
                 node.name.c_str(), y_type_name(instance_and_params[i + 1].y_type),
                 y_type_name(node.param_types[i] & ~Y_SIGNAL_TYPE_STATIC_SCOPE));
      return;
    }
  if (node.return_type != Y_TYPE_NONE && return_value &&
      !Y_VALUE_HOLDS(return_value, node.return_type & ~Y_SIGNAL_TYPE_STATIC_SCOPE)) {
    y_critical("y_signal_emitv: the return value of signal '%s' must hold '%s'", node.name.c_str(),
               y_type_name(node.return_type & ~Y_SIGNAL_TYPE_STATIC_SCOPE));
    return;
  }
  // Handlers of a signal with a result always get somewhere to put it.
  YValue unwanted = Y_VALUE_INIT;
  // A caller that passes no return value still gets a full emission, accumulator included; the
  // result lands in a temporary that is released at the end.
  if (node.return_type != Y_TYPE_NONE && !return_value)
    return_value = y_value_init(&unwanted, node.return_type & ~Y_SIGNAL_TYPE_STATIC_SCOPE);
  {
    Emission emission(static_cast<YObject *>(instance), node, detail);
    emission.set_values(instance_and_params);
    emission.run(node.return_type != Y_TYPE_NONE ? return_value : nullptr);
  }
  y_value_unset(&unwanted);
}

void y_signal_emit_valist(ypointer instance, yuint signal_id, YQuark detail, va_list var_args) {
  y_return_if_fail(Y_IS_OBJECT(instance));
  const SignalNode *node =
      signal_for_instance(__func__, static_cast<YObject *>(instance), signal_id, detail);
  if (!node) return;
  YVaArgs args;
  // The copy leaves the caller's list where it was. The struct around it lets the list be passed
  // by pointer even on platforms where va_list is an array type and would decay.
  va_copy(args.ap, var_args);
  emit_va(static_cast<YObject *>(instance), *node, detail, &args);
  va_end(args.ap);
}

void y_signal_emit(ypointer instance, yuint signal_id, YQuark detail, ...) {
  va_list args;
  va_start(args, detail);
  y_signal_emit_valist(instance, signal_id, detail, args);
  va_end(args);
}

void y_signal_emit_by_name(ypointer instance, const char *detailed_signal, ...) {
  y_return_if_fail(Y_IS_OBJECT(instance));
  y_return_if_fail(detailed_signal != nullptr);
  yuint id;
  YQuark detail;
  if (!parse_detailed(__func__, detailed_signal, Y_TYPE_FROM_INSTANCE(instance), &id, &detail))
    return;
  va_list args;
  va_start(args, detailed_signal);
  y_signal_emit_valist(instance, id, detail, args);
  va_end(args);
}

yboolean y_signal_accumulator_true_handled(YSignalInvocationHint *, YValue *return_accu,
                                           const YValue *handler_return, ypointer) {
  // A handler returning FALSE stores FALSE and lets the next one run; the first TRUE is stored and
  // ends the emission. The result is therefore TRUE exactly when some handler claimed it.
  yboolean handled = y_value_get_boolean(handler_return);
  y_value_set_boolean(return_accu, handled);
  return !handled;
}

yboolean y_signal_accumulator_first_wins(YSignalInvocationHint *, YValue *return_accu,
                                         const YValue *handler_return, ypointer) {
  y_value_copy(handler_return, return_accu);
  // Ends the emission after the first handler that runs, whatever it returned.
  return FALSE;
}

}  // extern "C"
