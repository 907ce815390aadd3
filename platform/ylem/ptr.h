// Owners for what the C-style functions hand out: YPtr<T, y_foo_unref> is a
// unique_ptr that releases with the given function.
#pragma once

#include <memory>

template <auto Release>
struct YDeleter {
  template <typename T>
  void operator()(T *p) const {
    Release(p);
  }
};

template <typename T, auto Release>
using YPtr = std::unique_ptr<T, YDeleter<Release>>;
