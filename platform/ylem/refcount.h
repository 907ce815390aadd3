// One reference-count base for the platform's records: derive from
// YRefCounted<T> (one thread), YThreadSafeRefCounted<T> (shared across
// threads) or YFloatingRefCounted<T> (its first reference floats until an
// owner sinks it) and let the C-style _ref/_unref functions call
// retain()/release(). The last release deletes the record as a T, so T needs
// no virtual destructor. YRef<T> holds one reference where C++ code shares a
// record: it retains on copy and releases on destruction.
#pragma once

#include <atomic>
#include <cassert>
#include <utility>

// The atomic steps behind YThreadSafeRefCounted, also used on the count
// fields of C structs (the object system's instances and closures, heap
// variant builders), of whatever integer width their layout gives the field,
// so one mechanism counts every shared record.
template <typename Count>
inline void y_ref_count_inc(Count &count) {
  std::atomic_ref<Count>(count).fetch_add(1, std::memory_order_relaxed);
}
// True when this call dropped the last reference.
template <typename Count>
inline bool y_ref_count_dec(Count &count) {
  Count before = std::atomic_ref<Count>(count).fetch_sub(1, std::memory_order_acq_rel);
  assert(before > 0 && "release of a freed record");
  return before == 1;
}
template <typename Count>
inline Count y_ref_count_get(Count &count) {
  return std::atomic_ref<Count>(count).load(std::memory_order_relaxed);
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

// A thread-safe count whose first reference is floating: it belongs to no
// one until the first owner sinks it (takes it over), so a constructor's
// result can be handed straight to a container.
template <typename Derived>
class YFloatingRefCounted : public YThreadSafeRefCounted<Derived> {
 public:
  // Takes the floating reference over, or adds a reference when none floats.
  void sink() const {
    if (!floating_.exchange(false)) this->retain();
  }
  bool is_floating() const { return floating_.load(); }
  void set_floating(bool floating, std::memory_order order = std::memory_order_seq_cst) const {
    floating_.store(floating, order);
  }

 protected:
  ~YFloatingRefCounted() = default;

 private:
  mutable std::atomic<bool> floating_{true};
};

// One reference to a record with retain()/release(), released when the
// owner goes; copies retain, moves hand the reference on.
template <typename T>
class YRef {
 public:
  YRef() = default;
  // Takes over a reference the caller holds.
  static YRef adopt(T *p) {
    YRef r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static YRef share(T *p) {
    if (p) p->retain();
    return adopt(p);
  }
  YRef(const YRef &o) : p_(o.p_) {
    if (p_) p_->retain();
  }
  YRef(YRef &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  YRef &operator=(YRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~YRef() {
    if (p_) p_->release();
  }

  T *get() const { return p_; }
  T *operator->() const { return p_; }
  T &operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T *p_ = nullptr;
};
