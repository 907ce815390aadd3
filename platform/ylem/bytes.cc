// Reference-counted immutable byte buffers (ylem/ybytes.h): the one
// shared-bytes type of every layer, resources and variant values included.
#include <ylem/ybytes.h>

#include <cstdlib>
#include <cstring>

#include "ylem/log.h"
#include "ylem/refcount.h"
#include "ylem/strfuncs.h"

// The destructor hands free_func its own user_data, not data, so what gets released can be
// something other than the bytes themselves. A null free_func means nothing is released.
struct _YBytes : YThreadSafeRefCounted<_YBytes> {
  const void *data = nullptr;
  ysize size = 0;
  YDestroyNotify free_func = nullptr;
  void *user_data = nullptr;

  ~_YBytes() {
    if (free_func) free_func(user_data);
  }
};

extern "C" {

YBytes *y_bytes_new_with_free_func(yconstpointer data, ysize size, YDestroyNotify free_func,
                                   ypointer user_data) {
  y_return_val_if_fail(data != nullptr || size == 0, nullptr);
  auto *bytes = new YBytes;
  // An empty buffer reports null even when data was given, yet user_data keeps the original
  // pointer, so y_bytes_new_take with size 0 still frees its block.
  bytes->data = size ? data : nullptr;
  bytes->size = size;
  bytes->free_func = free_func;
  bytes->user_data = user_data;
  return bytes;
}

YBytes *y_bytes_new(yconstpointer data, ysize size) {
  y_return_val_if_fail(data != nullptr || size == 0, nullptr);
  // With size 0 nothing is allocated: copy stays null and the later free(nullptr) does nothing.
  void *copy = size ? y_malloc(size) : nullptr;
  if (size) memcpy(copy, data, size);
  return y_bytes_new_take(copy, size);
}

YBytes *y_bytes_new_take(ypointer data, ysize size) {
  return y_bytes_new_with_free_func(data, size, free, data);
}

YBytes *y_bytes_new_static(yconstpointer data, ysize size) {
  // No release function is stored, so data must outlive every reference.
  return y_bytes_new_with_free_func(data, size, nullptr, nullptr);
}

YBytes *y_bytes_ref(YBytes *bytes) {
  y_return_val_if_fail(bytes != nullptr, nullptr);
  bytes->retain();
  return bytes;
}

void y_bytes_unref(YBytes *bytes) {
  if (!bytes) return;
  bytes->release();
}

// The returned pointer is borrowed and holds only while the caller keeps a reference.
yconstpointer y_bytes_get_data(YBytes *bytes, ysize *size) {
  y_return_val_if_fail(bytes != nullptr, nullptr);
  if (size) *size = bytes->size;
  return bytes->data;
}

ysize y_bytes_get_size(YBytes *bytes) {
  y_return_val_if_fail(bytes != nullptr, 0);
  return bytes->size;
}

}  // extern "C"
