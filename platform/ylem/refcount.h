// One reference-count base for the platform's records: derive from
// YRefCounted<T> (one thread) or YThreadSafeRefCounted<T> (shared across
// threads) and let the C-style _ref/_unref functions call retain()/release().
// The last release deletes the record as a T, so T needs no virtual destructor.
#pragma once

#include <atomic>
#include <cassert>

// The atomic steps behind YThreadSafeRefCounted, also used on the count
// fields of C structs (the object system's instances and closures), so one
// mechanism counts every shared record.
inline void y_ref_count_inc(int &count) {
  std::atomic_ref<int>(count).fetch_add(1, std::memory_order_relaxed);
}
// True when this call dropped the last reference.
inline bool y_ref_count_dec(int &count) {
  int before = std::atomic_ref<int>(count).fetch_sub(1, std::memory_order_acq_rel);
  assert(before > 0 && "release of a freed record");
  return before == 1;
}
inline int y_ref_count_get(int &count) {
  return std::atomic_ref<int>(count).load(std::memory_order_relaxed);
}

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

  void retain() const { y_ref_count_inc(ref_count_); }
  bool release() const {
    if (!y_ref_count_dec(ref_count_)) return false;
    delete static_cast<const Derived *>(this);
    return true;
  }
  int use_count() const { return y_ref_count_get(ref_count_); }

 protected:
  ~YThreadSafeRefCounted() = default;

 private:
  alignas(std::atomic_ref<int>::required_alignment) mutable int ref_count_ = 1;
};
