// Platform objects written in C++: a class T derives from YObjectBase<T>, so
// its instances are YObjects of the object system (the C instance struct
// comes first), counted, finalised and given signals like any other.
//
// A class without virtual functions keeps the YObject at the start of the
// object, so handlers may take a T * directly. A polymorphic class puts its
// vtable pointer first: C code and handlers then see the address of its
// YObject part. The overloads below make C++ callers pass that address.
#pragma once

#include <ylem-object.h>

#include "ylem/private-abi.h"

#include <type_traits>

#include "yobject/type.h"

// Sets up `object` (memory owned by a C++ constructor) as an instance of
// `type` with one reference; the last y_object_unref calls `finalize`.
extern "C" void y_object_init_cxx(YObject *object, YType type, void (*finalize)(YObject *))
    Y_PRIVATE_ABI(y__object_init_cxx);

template <typename T>
class YObjectBase : public YObject {
 public:
  explicit YObjectBase(YType type) : YObject() { y_object_init_cxx(this, type, &finalize); }
  YObjectBase(const YObjectBase &) = delete;
  YObjectBase &operator=(const YObjectBase &) = delete;

  YType type() const { return y_type_instance.y_class->y_type; }

 protected:
  ~YObjectBase() = default;

 private:
  static void finalize(YObject *object) { delete static_cast<T *>(object); }
};

// A type known here to derive from YObject (an opaque type is not, and goes
// to the C functions: only classes without virtual functions stay opaque).
template <typename T>
concept YDerivedObject = !std::is_same_v<T, YObject> && requires(T * p) {
  static_cast<YObject *>(p);
};

template <YDerivedObject T>
T *y_object_ref(T *object) {
  return static_cast<T *>(static_cast<YObject *>(y_object_ref(static_cast<YObject *>(object))));
}
template <YDerivedObject T>
void y_object_unref(T *object) {
  y_object_unref(static_cast<YObject *>(object));
}
template <YDerivedObject T>
yulong y_signal_connect_data(T *instance, const char *detailed_signal, YCallback c_handler,
                             ypointer data, YClosureNotify destroy_data, YConnectFlags flags) {
  return y_signal_connect_data(static_cast<YObject *>(instance), detailed_signal, c_handler, data,
                               destroy_data, flags);
}
template <YDerivedObject T>
void y_signal_handler_disconnect(T *instance, yulong handler_id) {
  y_signal_handler_disconnect(static_cast<YObject *>(instance), handler_id);
}
template <YDerivedObject T>
yboolean y_signal_handler_is_connected(T *instance, yulong handler_id) {
  return y_signal_handler_is_connected(static_cast<YObject *>(instance), handler_id);
}
template <YDerivedObject T, typename... Args>
void y_signal_emit(T *instance, yuint signal_id, YQuark detail, Args... args) {
  y_signal_emit(static_cast<YObject *>(instance), signal_id, detail, args...);
}
template <YDerivedObject T, typename... Args>
void y_signal_emit_by_name(T *instance, const char *detailed_signal, Args... args) {
  y_signal_emit_by_name(static_cast<YObject *>(instance), detailed_signal, args...);
}

// The release function for owners, YPtr<T, y_object_release<T>> (the name
// y_object_unref alone is an overload set here): through the YObject part
// when T is known to derive from YObject, else as the C API takes it.
template <typename T>
void y_object_release(T *object) {
  if constexpr (YDerivedObject<T>)
    y_object_unref(static_cast<YObject *>(object));
  else
    y_object_unref(static_cast<ypointer>(object));
}
