// Objects: instances of the type registry's object types, their reference
// counts and finalisation, and C++ classes that are objects.
#include "yobject/object.h"

#include <cstdlib>
#include <mutex>

#include "ylem/log.h"
#include "ylem/refcount.h"
#include "yobject/object-private.h"
#include "yobject/signal-private.h"
#include "yobject/type-private.h"
#include "ylem/oom.h"

namespace {

std::mutex cxx_class_lock;

}  // namespace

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

extern "C" {

ypointer y_object_new(YType object_type, const char *first_property_name, ...) {
  y_return_val_if_fail(y_type_is_a(object_type, Y_TYPE_OBJECT), nullptr);
  y_return_val_if_fail(first_property_name == nullptr, nullptr);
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
  auto *object = static_cast<YObject *>(calloc(1, info.instance_size));
  if (!object) y_out_of_memory(info.instance_size);
  object->y_type_instance.y_class = static_cast<YTypeClass *>(y_type_class_ref(object_type));
  object->ref_count = 1;
  y_type_init_instance(&object->y_type_instance, object_type);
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

}  // extern "C"

void y_object_unref_valid(YObject *o) {
  if (!y_ref_count_dec(o->ref_count)) return;
  YObjectClass *klass = Y_OBJECT_GET_CLASS(o);
  // Handlers go first, so nothing the finaliser releases can be reached
  // from a signal any more.
  y_signal_handlers_destroy(o);
  if (klass->dispose) klass->dispose(o);
  klass->finalize(o);
}
