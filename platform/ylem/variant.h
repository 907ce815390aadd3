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

// The functions applications use are declared in <ylem/yvariant.h>; this
// header adds the ones the platform and tools use besides.

#include "ylem/variant_type.h"

#include <ylem/yerror.h>
#include <ylem/ytypes.h>

#include <cstdarg>
#include <string>

// The class of a value: the first character of its type string.
typedef enum {
  Y_VARIANT_CLASS_BOOLEAN = 'b',
  Y_VARIANT_CLASS_BYTE = 'y',
  Y_VARIANT_CLASS_INT16 = 'n',
  Y_VARIANT_CLASS_UINT16 = 'q',
  Y_VARIANT_CLASS_INT32 = 'i',
  Y_VARIANT_CLASS_UINT32 = 'u',
  Y_VARIANT_CLASS_INT64 = 'x',
  Y_VARIANT_CLASS_UINT64 = 't',
  Y_VARIANT_CLASS_HANDLE = 'h',
  Y_VARIANT_CLASS_DOUBLE = 'd',
  Y_VARIANT_CLASS_STRING = 's',
  Y_VARIANT_CLASS_OBJECT_PATH = 'o',
  Y_VARIANT_CLASS_SIGNATURE = 'g',
  Y_VARIANT_CLASS_VARIANT = 'v',
  Y_VARIANT_CLASS_MAYBE = 'm',
  Y_VARIANT_CLASS_ARRAY = 'a',
  Y_VARIANT_CLASS_TUPLE = '(',
  Y_VARIANT_CLASS_DICT_ENTRY = '{',
} YVariantClass;

// ---- reference counting and type -------------------------------------------

// A floating value becomes a full reference (no count change); else adds one.
YVariant *y_variant_take_ref(YVariant *value);

YVariantClass y_variant_classify(YVariant *value);

// ---- containers ------------------------------------------------------------

YVariant *y_variant_new_objv(const ychar *const *strv, yssize length);
ychar **y_variant_dup_strv(YVariant *value, ysize *length);  // deep copy; y_variant_strv_free
void y_variant_strv_free(ychar **strv);
// "ay": the bytes of `string` and a terminating nul.
YVariant *y_variant_new_bytestring(const ychar *string);
// The bytes of an "ay" as a C string: its data when it ends in a nul and has
// no other nul, else "" (owned by the value).
const ychar *y_variant_get_bytestring(YVariant *value);
// Arrays of a fixed-size basic element type ("ay", "ai", "ad", ...):
// `element_size` must be that type's size. The data is copied.
YVariant *y_variant_new_fixed_array(const YVariantType *element_type, yconstpointer elements,
                                    ysize n_elements, ysize element_size);
// Direct pointer to such an array's elements (no copy, no per-element work);
// null with *n_elements 0 when empty.
yconstpointer y_variant_get_fixed_array(YVariant *value, ysize *n_elements, ysize element_size);

// ---- comparison --------------------------------------------------------------

yuint y_variant_hash(YVariant *value);
// Two values of one basic type: negative, zero or positive in numeric order
// (strings byte-wise). Other types are a precondition failure (returns 0).
yint y_variant_compare(YVariant *a, YVariant *b);

// ---- serialised form -----------------------------------------------------------
// The D-Bus marshalling of a body holding the one value, little-endian, with
// alignment counted from the start of the value's own buffer and zero padding
// (the normal form). Extensions: a maybe "mT" is stored as "aT" with zero or
// one element; a lone dict entry as a tuple; the unit tuple "()" takes zero
// bytes and has alignment 1 (but inside an array, or a maybe, each element of
// a type that takes no bytes is one zero byte, so the array's length word
// counts them); arrays are not limited to 64 MiB.
// A stored value should start 8-aligned.

ysize y_variant_get_size(YVariant *value);
// Pointer to the serialised bytes (computed once and cached; owned by the value).
yconstpointer y_variant_get_data(YVariant *value);
void y_variant_store(YVariant *value, ypointer data);  // writes get_size bytes
// A value over `data` without copying it: the bytes must stay unchanged until
// the value (and every child taken from it) is gone, then `notify(user_data)`
// is called (notify may be null). The type must be definite.
//
// Malformed bytes never cause a read out of bounds or a failure here: every
// part that does not decode (a bad length, an invalid string or signature, a
// size that does not fit) reads as the default value of its type (false, 0,
// "", "/", empty arrays, nothing, the unit tuple in a variant, ...).
// `trusted` is accepted for callers that know the bytes are well formed; the
// bounds checks are kept either way. Use y_variant_is_normal_form to learn
// whether the bytes were exactly the normal form of the value read.
YVariant *y_variant_new_from_data(const YVariantType *type, yconstpointer data, ysize size,
                                  yboolean trusted, YDestroyNotify notify, ypointer user_data);
// Copies the bytes and fails (null, error Y_IO_ERROR / Y_IO_ERROR_INVALID_DATA)
// unless they are exactly the normal form of a value of `type`.
YVariant *y_variant_new_from_data_checked(const YVariantType *type, yconstpointer data, ysize size,
                                          YError **error);
// TRUE unless the value came from bytes that were not in normal form.
yboolean y_variant_is_normal_form(YVariant *value);
// The value in normal form (a new full reference; may be `value` itself).
YVariant *y_variant_get_normal_form(YVariant *value);
// The same value with every multi-byte number in the other byte order
// (a new full reference).
YVariant *y_variant_byteswap(YVariant *value);

// ---- text form -------------------------------------------------------------------

std::string y_variant_print_string(YVariant *value, bool type_annotate);

// ---- format strings --------------------------------------------------------------
// A format string is a type string where, additionally:
//   "&s" "&o" "&g" (get) borrow the string instead of copying it;
//   "@T" passes or takes a whole YVariant * of type T; "*", "?", "r" and "v"
//        likewise take a YVariant * (a "v" gets/passes the value inside);
//   "^as" "^ao" "^ag" pass a const char *const * (null-terminated) to new, and
//        get a newly allocated deep copy (char **, y_variant_strv_free);
//        "^a&s" "^a&o" get a shallow copy (const char **, free() it);
//   "^ay" passes/gets a byte string (const char *; get gives a new copy,
//        "^&ay" borrows).
// Arguments for new: b (yboolean as int), y n q i u h (int), x t (yint64 /
// yuint64), d (double), s o g (const char *), arrays "aT" (YVariantBuilder *,
// ended by the call and, when it came from _new, released; null gives an
// empty array), "mT" with a pointer type
// (s o g v @ * ? r a ^) takes the pointer (null: nothing), other "mT" take a
// yboolean then T's arguments. Tuples and dict entries take their members.
// For get: a pointer to each of those (arrays give a new YVariantIter *,
// free with y_variant_iter_free; "mT" of a non-pointer type gets a yboolean *
// then T's pointers, and null pointers skip a part).
YVariant *y_variant_new(const ychar *format, ...);
YVariant *y_variant_new_va(const ychar *format, const ychar **endptr, va_list *app);
void y_variant_get(YVariant *value, const ychar *format, ...);
void y_variant_get_va(YVariant *value, const ychar *format, const ychar **endptr, va_list *app);

// ---- builders --------------------------------------------------------------------
// Builds arrays, maybes, tuples, dict entries and variants element by element.
// A builder on the stack is set up with _init and released with _clear (which
// is a no-op after _end); heap builders use _new/_ref/_unref. `type` may be
// indefinite ("r", "a*", ...): the children then fix it.
typedef struct _YVariantBuilder {
  ypointer impl;  // private
  ysize reserved[3];
} YVariantBuilder;

void y_variant_builder_init(YVariantBuilder *builder, const YVariantType *type);
void y_variant_builder_clear(YVariantBuilder *builder);
YVariantBuilder *y_variant_builder_new(const YVariantType *type);
void y_variant_builder_unref(YVariantBuilder *builder);
// Adds a value (sunk) as the next child.
void y_variant_builder_add_value(YVariantBuilder *builder, YVariant *value);
// Adds a child built from a format string and its arguments (as y_variant_new).
void y_variant_builder_add(YVariantBuilder *builder, const ychar *format, ...);
// Starts a nested container of `type` as the next child; _close ends it.
void y_variant_builder_open(YVariantBuilder *builder, const YVariantType *type);
void y_variant_builder_close(YVariantBuilder *builder);
// The finished (floating) value; the builder is then empty and may only be
// cleared or unreffed. Precondition: no open nested containers and the
// children fit the type (for "m" at most one; dict entries two; a definite
// tuple exactly its members).
YVariant *y_variant_builder_end(YVariantBuilder *builder);

// ---- iteration ---------------------------------------------------------------------
// Walks the children of a container in order. An iterator set up with _init
// borrows the container (keep it alive); one from _new/_copy holds a reference.
typedef struct _YVariantIter {
  YVariant *value;
  ysize n;
  ysize i;
  ysize loop_started;  // private
  ysize owns_value;    // private
  ysize reserved[3];
} YVariantIter;

ysize y_variant_iter_init(YVariantIter *iter, YVariant *value);  // returns n_children
YVariantIter *y_variant_iter_new(YVariant *value);
void y_variant_iter_free(YVariantIter *iter);  // only for _new iterators
ysize y_variant_iter_n_children(YVariantIter *iter);
// The next child (a new reference), or null at the end.
YVariant *y_variant_iter_next_value(YVariantIter *iter);
// Takes the next child apart with a format string into new copies the caller
// owns; FALSE at the end (nothing written).
yboolean y_variant_iter_next(YVariantIter *iter, const ychar *format, ...);
// Like _next, but each call first releases what the previous call wrote into
// the same pointers (strings, values, iterators; "&" borrows are not
// released), and the final FALSE releases the last ones too. Break out of a
// loop early only after releasing them yourself.
yboolean y_variant_iter_loop(YVariantIter *iter, const ychar *format, ...);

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
