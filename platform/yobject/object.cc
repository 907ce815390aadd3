// Objects: instances of the type registry's object types made with their
// construct properties, their reference counts and finalisation, C++
// classes that are objects, and what an object carries for others (weak
// references, attached data).
#include "yobject/object.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "ylem/log.h"
#include "ylem/oom.h"
#include "ylem/refcount.h"
#include "yobject/object-private.h"
#include "yobject/signal-private.h"
#include "yobject/type-private.h"
#include "yobject/value-private.h"

namespace {

// y_object_new gathers the caller's property values, allocates one zeroed block with the types'
// private parts in front of the instance, applies the construct properties, calls constructed and
// sets the rest. A C++ object is set up by y_object_init_cxx instead, which writes its own
// finalize into the class under this lock. Either way the last unref destroys signal handlers,
// runs dispose, empties the extras and finalises, in that order. Weak references and keyed data
// live in the extras, whose own lock is released before callbacks run.
std::mutex cxx_class_lock;

void object_dispose(YObject *) {}

// The root of every finalize chain: the memory of objects y_object_new made,
// which begins with the private parts of the instance's types.
void object_finalize(YObject *object) {
  // private_size must equal what y_object_new allocated with, since free needs the start of the
  // block: with 32 private bytes it lies 32 before the object.
  YTypeInfo info;
  y_type_get_info(Y_TYPE_FROM_INSTANCE(object), &info);
  free(reinterpret_cast<char *>(object) - info.private_size);
}

// Runs each destroy function with the lock released: one may touch the
// object's data again.
void clear_extras(YObject *object) {
  YObjectExtras *extras = y_object_peek_extras(object);
  if (!extras) return;
  // Callbacks may attach new data or weak references, so passes repeat until one finds all three
  // lists empty; only then can the extras be deleted.
  for (;;) {
    std::vector<YObjectExtras::WeakRef> weak;
    std::vector<YObjectExtras::Data> data;
    std::vector<YParamSpec *> held;
    {
      std::lock_guard<std::mutex> guard(extras->lock);
      weak.swap(extras->weak_refs);
      data.swap(extras->data);
      held.swap(extras->held_notifies);
    }
    if (weak.empty() && data.empty() && held.empty()) break;
    for (const auto &w : weak) w.notify(w.data, object);
    for (const auto &d : data)
      if (d.destroy) d.destroy(d.data);
    for (YParamSpec *pspec : held) y_param_spec_unref(pspec);
  }
  object->qdata = nullptr;
  delete extras;
}

// One name/value pair from the caller. Nothing releases the value automatically, so y_object_new
// must unset it on both its failing and its finishing path.
struct ConstructValue {
  YParamSpec *pspec;
  YValue value;
};

// Reads the name/value list of y_object_new; false (after a critical report)
// when a name is unknown or not writable, which ends the list.
bool collect_properties(YType type, const char *first, YVaArgs *args,
                        std::vector<ConstructValue> &out) {
  auto *klass = static_cast<YObjectClass *>(y_type_class_ref(type));
  for (const char *name = first; name; name = va_arg(args->ap, const char *)) {
    YParamSpec *pspec = y_object_class_find_property(klass, name);
    // Without the property the type of the value that follows is unknown too, so the argument list
    // cannot be read past it.
    if (!pspec) {
      y_critical("object class '%s' has no property named '%s'", y_type_name(type), name);
      return false;
    }
    if (!(pspec->flags & Y_PARAM_WRITABLE)) {
      y_critical("property '%s' of object class '%s' is not writable", name, y_type_name(type));
      return false;
    }
    ConstructValue given{pspec, Y_VALUE_INIT};
    y_value_collect(&given.value, pspec->value_type, args, true);
    out.push_back(given);
  }
  return true;
}

}  // namespace

// Pairs with the release in y_object_extras, so a thread that sees the pointer also sees the
// extras fully built.
YObjectExtras *y_object_peek_extras(YObject *object) {
  return __atomic_load_n(reinterpret_cast<YObjectExtras **>(&object->qdata), __ATOMIC_ACQUIRE);
}

YObjectExtras &y_object_extras(YObject *object) {
  auto **slot = reinterpret_cast<YObjectExtras **>(&object->qdata);
  if (YObjectExtras *extras = __atomic_load_n(slot, __ATOMIC_ACQUIRE)) return *extras;
  auto *fresh = new YObjectExtras;
  YObjectExtras *expected = nullptr;
  // Threads may race to make the extras. The exchange lets one pointer in; a loser finds the
  // winner's pointer in expected, deletes its own and uses that.
  if (__atomic_compare_exchange_n(slot, &expected, fresh, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE))
    return *fresh;
  delete fresh;
  return *expected;
}

void y_object_class_init_root(ypointer klass, ypointer) {
  auto *object_class = static_cast<YObjectClass *>(klass);
  object_class->dispose = object_dispose;
  object_class->finalize = object_finalize;
  y_signal_new(
      "notify", Y_TYPE_OBJECT,
      YSignalFlags(Y_SIGNAL_RUN_FIRST | Y_SIGNAL_NO_RECURSE | Y_SIGNAL_DETAILED | Y_SIGNAL_ACTION),
      offsetof(YObjectClass, notify), nullptr, nullptr, y_cclosure_marshal_VOID__PARAM, Y_TYPE_NONE,
      1, Y_TYPE_PARAM);
}

// For instances whose memory did not come from y_object_new: object_finalize would pass free the
// wrong kind of memory, so finalize is replaced. No construct properties are applied here, and the
// object starts with one reference.
void y_object_init_cxx(YObject *object, YType type, void (*finalize)(YObject *)) {
  auto *klass = static_cast<YObjectClass *>(y_type_class_ref(type));
  y_assert(klass != nullptr);
  {
    // Every class of a C++ type finalises by deleting, whichever class
    // struct it inherited.
    std::lock_guard<std::mutex> guard(cxx_class_lock);
    klass->finalize = finalize;
  }
  object->y_type_instance.y_class = &klass->y_type_class;
  object->ref_count = 1;
  object->qdata = nullptr;
}

void y_object_unref_valid(YObject *o) {
  if (!y_ref_count_dec(o->ref_count)) return;
  YObjectClass *klass = Y_OBJECT_GET_CLASS(o);
  // Handlers go first, so nothing the finaliser releases can be reached
  // from a signal any more.
  y_signal_handlers_destroy(o);
  // The count is already zero here, so y_object_ref refuses the object. Dispose precedes
  // clear_extras and can still read attached data; finalize comes last because it releases the
  // memory.
  if (klass->dispose) klass->dispose(o);
  clear_extras(o);
  klass->finalize(o);
}

extern "C" {

ypointer y_object_new(YType object_type, const char *first_property_name, ...) {
  y_return_val_if_fail(y_type_is_a(object_type, Y_TYPE_OBJECT), nullptr);
  YTypeInfo info;
  y_type_get_info(object_type, &info);
  if (info.flags & Y_TYPE_FLAG_ABSTRACT) {
    y_critical("cannot create an instance of abstract type '%s'", y_type_name(object_type));
    return nullptr;
  }
  if (info.instance_size < sizeof(YObject)) {
    y_critical("type '%s' has no instances of its own", y_type_name(object_type));
    return nullptr;
  }
  auto *klass = static_cast<YObjectClass *>(y_type_class_ref(object_type));
  std::vector<ConstructValue> given;
  YVaArgs args;
  va_start(args.ap, first_property_name);
  bool complete = collect_properties(object_type, first_property_name, &args, given);
  va_end(args.ap);
  if (!complete) {
    // The caller's object cannot be made as asked.
    for (ConstructValue &c : given) y_value_unset(&c.value);
    return nullptr;
  }

  auto *memory = static_cast<char *>(calloc(1, info.private_size + info.instance_size));
  if (!memory) y_out_of_memory(info.private_size + info.instance_size);
  auto *object = reinterpret_cast<YObject *>(memory + info.private_size);
  // Class and count are in place before the instance initialisers run, so these can already look
  // up the class and take references.
  object->y_type_instance.y_class = &klass->y_type_class;
  object->ref_count = 1;
  y_type_init_instance(&object->y_type_instance, object_type);

  // Construct properties first, given or at their defaults, without
  // notifications (nobody can have asked for them yet); then the rest.
  yuint n = 0;
  YParamSpec **all = y_object_class_list_properties(klass, &n);
  for (yuint i = 0; i < n; i++) {
    YParamSpec *pspec = all[i];
    if (!(pspec->flags & (Y_PARAM_CONSTRUCT | Y_PARAM_CONSTRUCT_ONLY))) continue;
    const YValue *value = nullptr;
    // There is no break, so the last of several values wins: a construct property given 1 and then
    // 2 is set once, to 2, while an ordinary one is set to both in turn further down.
    for (const ConstructValue &c : given)
      if (c.pspec == pspec) value = &c.value;
    YValue fallback = Y_VALUE_INIT;
    if (!value) {
      y_value_init(&fallback, pspec->value_type);
      y_param_value_set_default(pspec, &fallback);
      value = &fallback;
    }
    y_object_set_property_now(object, pspec, value, false);
    y_value_unset(&fallback);
  }
  y_free(all);
  if (klass->constructed) klass->constructed(object);
  // Holds notifications back until the ordinary properties are set, so that handlers connected
  // during construction do not see them half done.
  y_object_freeze_notify(object);
  for (ConstructValue &c : given) {
    if (!(c.pspec->flags & (Y_PARAM_CONSTRUCT | Y_PARAM_CONSTRUCT_ONLY)))
      y_object_set_property_now(object, c.pspec, &c.value, true);
    y_value_unset(&c.value);
  }
  y_object_thaw_notify(object);
  return object;
}

ypointer y_object_ref(ypointer object) {
  y_return_val_if_fail(Y_IS_OBJECT(object), nullptr);
  auto *o = static_cast<YObject *>(object);
  y_return_val_if_fail(y_ref_count_get(o->ref_count) > 0, nullptr);
  y_ref_count_inc(o->ref_count);
  return object;
}

void y_object_unref(ypointer object) {
  y_return_if_fail(Y_IS_OBJECT(object));
  y_return_if_fail(y_ref_count_get(static_cast<YObject *>(object)->ref_count) > 0);
  y_object_unref_valid(static_cast<YObject *>(object));
}

// Takes no reference. The callback runs from clear_extras, after dispose, so it gets an object it
// can no longer keep alive.
void y_object_weak_ref(YObject *object, YWeakNotify notify, ypointer data) {
  y_return_if_fail(Y_IS_OBJECT(object));
  y_return_if_fail(notify != nullptr);
  YObjectExtras &extras = y_object_extras(object);
  std::lock_guard<std::mutex> guard(extras.lock);
  extras.weak_refs.push_back({notify, data});
}

void y_object_weak_unref(YObject *object, YWeakNotify notify, ypointer data) {
  y_return_if_fail(Y_IS_OBJECT(object));
  y_return_if_fail(notify != nullptr);
  if (YObjectExtras *extras = y_object_peek_extras(object)) {
    std::lock_guard<std::mutex> guard(extras->lock);
    for (auto it = extras->weak_refs.begin(); it != extras->weak_refs.end(); ++it)
      if (it->notify == notify && it->data == data) {
        // Removes one match, so a pair added twice needs removing twice.
        extras->weak_refs.erase(it);
        return;
      }
  }
  y_critical("y_object_weak_unref: object %p has no such weak reference",
             static_cast<void *>(object));
}

}  // extern "C"

namespace {

void clear_weak_pointer(ypointer location, YObject *) {
  *static_cast<ypointer *>(location) = nullptr;
}

}  // namespace

extern "C" {

// The location's address is the callback data, so the location must stay valid until the object
// dies or the pointer is removed with that same address. Storing the object there is left to the
// caller.
void y_object_add_weak_pointer(YObject *object, ypointer *weak_pointer_location) {
  y_return_if_fail(Y_IS_OBJECT(object));
  y_return_if_fail(weak_pointer_location != nullptr);
  y_object_weak_ref(object, clear_weak_pointer, weak_pointer_location);
}

void y_object_remove_weak_pointer(YObject *object, ypointer *weak_pointer_location) {
  y_return_if_fail(Y_IS_OBJECT(object));
  y_return_if_fail(weak_pointer_location != nullptr);
  y_object_weak_unref(object, clear_weak_pointer, weak_pointer_location);
}

// Null data removes the key, and the destroy argument is then dropped uncalled. Otherwise the
// entry replaces one with the same key, whose own destroy function still runs.
void y_object_set_data_full(YObject *object, const char *key, ypointer data,
                            YDestroyNotify destroy) {
  y_return_if_fail(Y_IS_OBJECT(object));
  y_return_if_fail(key != nullptr);
  YObjectExtras &extras = y_object_extras(object);
  YObjectExtras::Data old{std::string(), nullptr, nullptr};
  {
    std::lock_guard<std::mutex> guard(extras.lock);
    auto it = extras.data.begin();
    while (it != extras.data.end() && it->key != key) ++it;
    if (it != extras.data.end()) {
      old = *it;
      if (data)
        *it = {key, data, destroy};
      else
        extras.data.erase(it);
    } else if (data) {
      extras.data.push_back({key, data, destroy});
    }
  }
  // Released after the change: its destroy function may look again.
  if (old.destroy) old.destroy(old.data);
}

void y_object_set_data(YObject *object, const char *key, ypointer data) {
  y_object_set_data_full(object, key, data, nullptr);
}

// The returned pointer is borrowed: the lock is released on return, and a later replacement may
// destroy the data.
ypointer y_object_get_data(YObject *object, const char *key) {
  y_return_val_if_fail(Y_IS_OBJECT(object), nullptr);
  y_return_val_if_fail(key != nullptr, nullptr);
  YObjectExtras *extras = y_object_peek_extras(object);
  if (!extras) return nullptr;
  std::lock_guard<std::mutex> guard(extras->lock);
  for (const auto &d : extras->data)
    if (d.key == key) return d.data;
  return nullptr;
}

// The location is cleared before the unref, so code run by finalisation finds null there. The
// parentheses keep a function-like macro of this name from expanding.
void(y_clear_object)(YObject **object_ptr) {
  y_return_if_fail(object_ptr != nullptr);
  YObject *object = *object_ptr;
  *object_ptr = nullptr;
  if (object) y_object_unref(object);
}

yboolean(y_set_object)(YObject **object_ptr, YObject *new_object) {
  y_return_val_if_fail(object_ptr != nullptr, FALSE);
  YObject *old = *object_ptr;
  if (old == new_object) return FALSE;
  // The new reference comes first: the old object may hold the last one on new_object, and
  // releasing it earlier could finalise new_object before it is stored.
  if (new_object) y_object_ref(new_object);
  *object_ptr = new_object;
  if (old) y_object_unref(old);
  return TRUE;
}

}  // extern "C"
