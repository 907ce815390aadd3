// Copying and freeing boxed values through the functions their type was
// registered with.
#include "ylem/log.h"
#include "yobject/type-private.h"

namespace {

bool boxed_info(YType boxed_type, YTypeInfo *info) {
  return y_type_is_a(boxed_type, Y_TYPE_BOXED) && boxed_type != Y_TYPE_BOXED &&
         y_type_get_info(boxed_type, info) && info->boxed_copy && info->boxed_free;
}

}  // namespace

extern "C" {

ypointer y_boxed_copy(YType boxed_type, yconstpointer src_boxed) {
  YTypeInfo info;
  y_return_val_if_fail(boxed_info(boxed_type, &info), nullptr);
  if (!src_boxed) return nullptr;
  return info.boxed_copy(const_cast<void *>(src_boxed));
}

void y_boxed_free(YType boxed_type, ypointer boxed) {
  YTypeInfo info;
  y_return_if_fail(boxed_info(boxed_type, &info));
  if (boxed) info.boxed_free(boxed);
}

}  // extern "C"
