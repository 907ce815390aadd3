// Variant values: immutable, typed, reference-counted values with a text
// form (y_variant_parse / y_variant_print) and a serialised form (the D-Bus
// marshalling of a message body; see "Serialised form" below).
//
// Ownership: every constructor returns a *floating* reference. The first
// container that takes the value, or y_variant_ref_sink, takes that reference
// over; y_variant_unref releases one. Getters returning YVariant * give a new
// full (non-floating) reference unless their comment says otherwise.
//
// Thread safety: values may be shared between threads (reference counts are
// atomic, cached forms are published atomically).
#pragma once

// The C interface, the same for the platform, the tools and applications,
// is <ylem/yvariant.h>; this header adds what only the platform's C++ uses.

#include "ylem/private-abi.h"
#include "ylem/variant-type.h"

#include <ylem/yerror.h>
#include <ylem/ytypes.h>
#include <ylem/yvariant.h>

#include <string>

// Copies the bytes and fails (null, error Y_IO_ERROR / Y_IO_ERROR_INVALID_DATA)
// unless they are exactly the normal form of a value of `type`.
YVariant *y_variant_new_from_data_checked(const YVariantType *type, yconstpointer data, ysize size,
                                          YError **error);

std::string y_variant_print_string(YVariant *value, bool type_annotate)
    Y_PRIVATE_ABI(y__variant_print_string);

// ---- C++ conveniences ------------------------------------------------------------

// Owns one full reference. Constructing from a floating value sinks it.
class YVariantPtr {
 public:
  YVariantPtr() = default;
  explicit YVariantPtr(YVariant *v) : v_(v ? y_variant_ref_sink(v) : nullptr) {}
  // Adopts an existing full reference (getters' results).
  static YVariantPtr adopt(YVariant *v) {
    YVariantPtr p;
    p.v_ = v;
    return p;
  }
  YVariantPtr(const YVariantPtr &o) : v_(o.v_ ? y_variant_ref(o.v_) : nullptr) {}
  YVariantPtr(YVariantPtr &&o) noexcept : v_(o.v_) { o.v_ = nullptr; }
  YVariantPtr &operator=(YVariantPtr o) noexcept {
    std::swap(v_, o.v_);
    return *this;
  }
  ~YVariantPtr() {
    if (v_) y_variant_unref(v_);
  }
  YVariant *get() const { return v_; }
  explicit operator bool() const { return v_ != nullptr; }
  YVariant *release() {
    YVariant *v = v_;
    v_ = nullptr;
    return v;
  }

 private:
  YVariant *v_ = nullptr;
};

// A builder on the stack that is cleared on every way out of its scope, so
// an early return cannot leak what was added. end() hands over the result
// (floating, as y_variant_builder_end gives it).
class YVariantBuilderGuard {
 public:
  explicit YVariantBuilderGuard(const YVariantType *type) {
    y_variant_builder_init(&builder_, type);
  }
  ~YVariantBuilderGuard() { y_variant_builder_clear(&builder_); }
  YVariantBuilderGuard(const YVariantBuilderGuard &) = delete;
  YVariantBuilderGuard &operator=(const YVariantBuilderGuard &) = delete;

  YVariantBuilder *get() { return &builder_; }
  YVariant *end() { return y_variant_builder_end(&builder_); }

 private:
  YVariantBuilder builder_;
};
