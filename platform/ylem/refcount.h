// One reference-count base for the platform's records: derive from
// YRefCounted<T> (one thread) or YThreadSafeRefCounted<T> (shared across
// threads) and let the C-style _ref/_unref functions call retain()/release().
// The last release deletes the record as a T, so T needs no virtual destructor.
#pragma once

#include <atomic>
#include <cassert>

template <typename Derived>
class YRefCounted {
 public:
  YRefCounted() = default;
  YRefCounted(const YRefCounted &) = delete;
  YRefCounted &operator=(const YRefCounted &) = delete;

  void retain() const { ++ref_count_; }
  // True when this call freed the record.
  bool release() const {
    assert(ref_count_ > 0 && "release of a freed record");
    if (--ref_count_ != 0) return false;
    delete static_cast<const Derived *>(this);
    return true;
  }
  int use_count() const { return ref_count_; }

 protected:
  ~YRefCounted() = default;

 private:
  mutable int ref_count_ = 1;
};

template <typename Derived>
class YThreadSafeRefCounted {
 public:
  YThreadSafeRefCounted() = default;
  YThreadSafeRefCounted(const YThreadSafeRefCounted &) = delete;
  YThreadSafeRefCounted &operator=(const YThreadSafeRefCounted &) = delete;

  void retain() const { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  bool release() const {
    int before = ref_count_.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0 && "release of a freed record");
    if (before != 1) return false;
    delete static_cast<const Derived *>(this);
    return true;
  }
  int use_count() const { return ref_count_.load(std::memory_order_relaxed); }

 protected:
  ~YThreadSafeRefCounted() = default;

 private:
  mutable std::atomic<int> ref_count_{1};
};
