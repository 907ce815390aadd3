// Reference counting, constructors and getters of variant values.
#include "ylem/log.h"
#include "ylem/variant.h"
#include "ylem/variant-private.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

using namespace ylem_variant;

// Only the member that belongs to `kind` is brought to life, with placement new, because the
// alternatives are built and destroyed by hand. `kind` must therefore keep its value for the whole
// life of the node: the destructor picks what to tear down by it.
_YVariant::_YVariant(Kind k) : kind(k) {
  switch (kind) {
    case Kind::String: new (&text) std::string(); break;
    case Kind::Children: new (&children) std::vector<YVariant *>(); break;
    // Starts as an empty array; make_fixed_array_owned fills in the pointer and both counts
    // afterwards.
    case Kind::Fixed:
      fixed_data = nullptr;
      fixed_bytes = 0;
      n_fixed = 0;
      break;
    case Kind::Lazy:
      lazy_base = nullptr;
      // Both vectors are separate heap objects owned by this node, so the destructor deletes them,
      // while lazy_base is only dropped.
      lazy_offsets = new std::vector<size_t>;
      lazy_end = 0;
      lazy_members = new std::vector<std::string_view>;
      break;
    case Kind::Number: break;
  }
}

_YVariant::~_YVariant() {
  switch (kind) {
    case Kind::String: text.~basic_string(); break;
    case Kind::Children:
      // Gives back the one reference per child that make_container took, which may destroy a whole
      // subtree recursively.
      for (YVariant *c : children) y_variant_unref(c);
      children.~vector();
      break;
    case Kind::Lazy:
      delete lazy_offsets;
      delete lazy_members;
      break;
    // Nothing to free here: in an array from make_fixed_array_owned, fixed_data points into the
    // buffer held by `serialised`, which goes below.
    case Kind::Fixed:
    case Kind::Number: break;
  }
  // Must come last, after everything that may point into its bytes. The pointer stays null if no
  // serialised form was ever stored, and deleting null does nothing.
  delete serialised.load(std::memory_order_acquire);
}

namespace {

// Blocks of one size, carved from 64 KiB slabs that are kept for reuse (the
// memory of a burst of values stays with the process, as the C heap would
// mostly keep it too). A value freed on another thread joins that thread's
// list, which is fine as every block has the same size.
struct FreeBlock {
  // The link lies in the first bytes of the dead value itself, so a free block costs no extra
  // memory.
  FreeBlock *next;
};

// One pool per thread, so taking and returning blocks needs no lock.
struct ValuePool {
  FreeBlock *free = nullptr;
  // The unused end of the newest slab: blocks are cut from it as needed,
  // so a program that makes a few values touches a page, not the slab.
  char *fresh = nullptr;
  char *fresh_end = nullptr;
};

// Initial-exec: the library is linked, not loaded late, and this is hot.
__attribute__((tls_model("initial-exec"))) thread_local ValuePool pool;

// The size of a value rounded up to a multiple of the strictest fundamental alignment, so that
// every block cut from a slab stays aligned. With an alignment of 16, a size of 100 would become
// (100 + 15) & ~15 = 112.
constexpr size_t kBlock =
    (sizeof(_YVariant) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define YLEM_VARIANT_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define YLEM_VARIANT_PLAIN_HEAP 1
#endif
#endif

void *_YVariant::operator new(size_t size) {
#ifdef YLEM_VARIANT_PLAIN_HEAP
  return ::operator new(size);  // so the sanitizer sees every value's lifetime
#endif
  // Blocks have a single size, so a larger derived class could not be allocated here.
  y_assert(size <= kBlock);
  // The block freed last is handed out first; fresh memory is touched only when the list is empty.
  if (FreeBlock *b = pool.free) {
    pool.free = b->next;
    return b;
  }
  // Also true on a thread's first allocation, when both pointers are null and their difference is
  // 0. A remainder shorter than one block at the end of the old slab is given up.
  if (static_cast<size_t>(pool.fresh_end - pool.fresh) < kBlock) {
    constexpr size_t kSlab = 64 * 1024;
    char *slab = static_cast<char *>(std::malloc(kSlab));
    if (!slab) throw std::bad_alloc();
    pool.fresh = slab;
    pool.fresh_end = slab + kSlab;
  }
  void *block = pool.fresh;
  pool.fresh += kBlock;
  return block;
}

void _YVariant::operator delete(void *p) {
#ifdef YLEM_VARIANT_PLAIN_HEAP
  ::operator delete(p);
  return;
#endif
  if (!p) return;
  // The destructor has already run, so the storage may be overwritten with the link.
  auto *b = static_cast<FreeBlock *>(p);
  b->next = pool.free;
  pool.free = b;
}

namespace ylem_variant {

// The result has its type and an empty content of the given kind; the caller must fill the member
// matching that kind and no other.
YVariant *make_value(std::string_view type, Kind kind) {
  YVariant *v = new YVariant(kind);
  v->type.assign(type);
  return v;
}

YVariant *make_number(char type, uint64_t bits) {
  YVariant *v = make_value(std::string_view(&type, 1), Kind::Number);
  v->bits = bits;
  return v;
}

YVariant *make_string(char type, std::string text) {
  YVariant *v = make_value(std::string_view(&type, 1), Kind::String);
  v->text = std::move(text);
  return v;
}

YVariant *make_container(std::string_view type, std::vector<YVariant *> children) {
  YVariant *v = make_value(type, Kind::Children);
  // Sinking gives the container its own reference to each child, which the destructor later
  // returns. The children are not compared with `type`, so the caller must pass matching ones.
  for (YVariant *&c : children) c = y_variant_ref_sink(c);
  v->children = std::move(children);
  return v;
}

// `serial` is the complete serialised array, length word included, so it must hold at least 4
// bytes.
YVariant *make_fixed_array_owned(std::string_view type, std::vector<uint8_t> serial) {
  YVariant *v = make_value(type, Kind::Fixed);
  Layout el = layout_of(element_type(type));
  uint32_t length = 0;
  std::memcpy(&length, serial.data(), 4);
  // Elements begin after the length word at their own alignment: offset 4 for alignments up to 4,
  // offset 8 for alignment 8.
  size_t start = align_up(4, el.alignment);
  v->fixed_bytes = el.size ? length : 0;
  // Padding lies between elements but not after the last one. With size 5 and alignment 8, a
  // length of 13 gives (13 - 5) / 8 + 1 = 2 elements. The test for 0 keeps the unsigned
  // subtraction from wrapping. For elements of no size, the length word itself is taken as the
  // count.
  v->n_fixed =
      el.size ? (length ? (length - el.size) / align_up(el.size, el.alignment) + 1 : 0) : length;
  auto *s = new Serialised;
  s->own = std::move(serial);
  // Taken after the move, so that data and size describe the buffer this object now owns.
  s->data = s->own.data();
  s->size = s->own.size();
  // Clamped so that an empty array whose bytes stop before the element padding still points within
  // its buffer.
  v->fixed_data = s->data + std::min(start, s->size);
  // Pairs with the acquire load in the destructor: whoever sees the pointer also sees the filled
  // fields.
  v->serialised.store(s, std::memory_order_release);
  return v;
}

// `type` must be a non-empty, valid type. Tuples and dict entries recurse into their members, so
// "(ias)" becomes 0 and an empty array; arrays and maybes stay empty, which ends the recursion
// there.
YVariant *make_default(std::string_view type) {
  char c = type[0];
  if (is_fixed_basic_char(c)) return make_number(c, 0);
  if (c == 's' || c == 'g') return make_string(c, "");
  // An empty text is no valid object path, so the shortest valid one is used.
  if (c == 'o') return make_string(c, "/");
  if (c == 'v') return make_container("v", {make_container("()", {})});
  if (c == 'a' || c == 'm') return make_container(type, {});
  std::vector<YVariant *> members;
  for (auto m : member_types(type)) members.push_back(make_default(m));
  return make_container(type, std::move(members));
}

// Strict UTF-8 check that also refuses nul bytes, since the text is handed out as a C string.
bool utf8_valid(std::string_view s) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  const auto *end = p + s.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      if (c == 0) return false;
      p++;
      continue;
    }
    int n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0)
      n = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
      n = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
      n = 3, cp = c & 0x07;
    else
      return false;
    // The lead byte and n more must remain, so a sequence cut off at the end is refused before it
    // is read.
    if (end - p <= n) return false;
    for (int i = 1; i <= n; i++) {
      if ((p[i] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC starts at 2, then becomes 0x82 and finally
      // 0x20AC.
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    static const uint32_t min_for[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past the Unicode range. C0 80 decodes to 0,
    // below the 0x80 that two bytes must reach.
    if (cp < min_for[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += n + 1;
  }
  return true;
}

bool object_path_valid(std::string_view s) {
  if (s.empty() || s[0] != '/') return false;
  // Has to precede the trailing slash test, which would refuse the root path "/".
  if (s.size() == 1) return true;
  if (s.back() == '/') return false;
  // Stands for the leading slash, so "//a" already fails at index 1.
  char prev = '/';
  for (size_t i = 1; i < s.size(); i++) {
    char c = s[i];
    if (c == '/') {
      if (prev == '/') return false;
    } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '_')) {
      return false;
    }
    prev = c;
  }
  return true;
}

// Accepts any run of complete types, including none: "a{sv}i" is scanned as 5 characters and then
// 1.
bool signature_valid(std::string_view s) {
  // A signature's length is stored in a single byte.
  if (s.size() > 255) return false;
  size_t i = 0;
  while (i < s.size()) {
    size_t n = scan_type(s.substr(i));
    if (!n) return false;
    // The scanner also lets through maybe types and wildcards, which a signature must not contain.
    for (char c : s.substr(i, n))
      if (c == 'm' || c == '*' || c == '?' || c == 'r') return false;
    i += n;
  }
  return true;
}

}  // namespace ylem_variant

// ---- reference counting ------------------------------------------------------

YVariant *y_variant_ref(YVariant *value) {
  y_return_val_if_fail(value != nullptr, nullptr);
  value->retain();
  return value;
}

YVariant *y_variant_ref_sink(YVariant *value) {
  y_return_val_if_fail(value != nullptr, nullptr);
  value->sink();
  return value;
}

YVariant *y_variant_take_ref(YVariant *value) {
  y_return_val_if_fail(value != nullptr, nullptr);
  // Clears the floating mark without retaining: the caller takes over the existing reference
  // instead of adding one.
  value->set_floating(false);
  return value;
}

void y_variant_unref(YVariant *value) {
  y_return_if_fail(value != nullptr);
  value->release();
}

yboolean y_variant_is_floating(YVariant *value) {
  y_return_val_if_fail(value != nullptr, FALSE);
  return value->is_floating();
}

const YVariantType *y_variant_get_type(YVariant *value) {
  y_return_val_if_fail(value != nullptr, nullptr);
  // The result points into the value's own type text and must not outlive the value.
  return Y_VARIANT_TYPE(value->type.c_str());
}

const ychar *y_variant_get_type_string(YVariant *value) {
  y_return_val_if_fail(value != nullptr, nullptr);
  return value->type.c_str();
}

yboolean y_variant_is_of_type(YVariant *value, const YVariantType *type) {
  y_return_val_if_fail(value != nullptr && type != nullptr, FALSE);
  return y_variant_type_is_subtype_of(y_variant_get_type(value), type);
}

yboolean y_variant_is_container(YVariant *value) {
  y_return_val_if_fail(value != nullptr, FALSE);
  return value->kind == Kind::Children || value->kind == Kind::Fixed || value->kind == Kind::Lazy;
}

YVariantClass y_variant_classify(YVariant *value) {
  y_return_val_if_fail(value != nullptr, Y_VARIANT_CLASS_BOOLEAN);
  // The class constants are the type characters themselves, so "(ii)" gives '('.
  return static_cast<YVariantClass>(value->type[0]);
}

// ---- basic values ------------------------------------------------------------

namespace {

// Copies the object bytes and leaves the rest zero, without sign extension: an int16 of -1 becomes
// 0xFFFF on a little-endian machine. from_bits reads the same bytes back.
template <typename T>
uint64_t to_bits(T v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof v);
  return bits;
}

template <typename T>
T from_bits(uint64_t bits) {
  T v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The length test keeps containers out. Codes sharing a C type stay distinct, so a handle 'h' does
// not pass as an 'i'.
bool has_type(YVariant *v, char c) { return v && v->type.size() == 1 && v->type[0] == c; }

}  // namespace

// Any nonzero input is stored as 1, the only true value that the in-place reader accepts.
YVariant *y_variant_new_boolean(yboolean value) { return make_number('b', value ? 1 : 0); }
YVariant *y_variant_new_byte(yuint8 value) { return make_number('y', value); }
YVariant *y_variant_new_int16(yint16 value) { return make_number('n', to_bits(value)); }
YVariant *y_variant_new_uint16(yuint16 value) { return make_number('q', value); }
YVariant *y_variant_new_int32(yint32 value) { return make_number('i', to_bits(value)); }
YVariant *y_variant_new_uint32(yuint32 value) { return make_number('u', value); }
YVariant *y_variant_new_int64(yint64 value) { return make_number('x', to_bits(value)); }
YVariant *y_variant_new_uint64(yuint64 value) { return make_number('t', value); }
YVariant *y_variant_new_handle(yint32 value) { return make_number('h', to_bits(value)); }
YVariant *y_variant_new_double(ydouble value) { return make_number('d', to_bits(value)); }

YVariant *y_variant_new_string(const ychar *string) {
  y_return_val_if_fail(string != nullptr, nullptr);
  y_return_val_if_fail(utf8_valid(string), nullptr);
  return make_string('s', string);
}

YVariant *y_variant_new_object_path(const ychar *object_path) {
  y_return_val_if_fail(object_path != nullptr && object_path_valid(object_path), nullptr);
  return make_string('o', object_path);
}

YVariant *y_variant_new_signature(const ychar *signature) {
  y_return_val_if_fail(signature != nullptr && signature_valid(signature), nullptr);
  return make_string('g', signature);
}

yboolean y_variant_is_object_path(const ychar *string) {
  y_return_val_if_fail(string != nullptr, FALSE);
  return object_path_valid(string);
}

// An empty string is a valid signature, though not a valid object path.
yboolean y_variant_is_signature(const ychar *string) {
  y_return_val_if_fail(string != nullptr, FALSE);
  return signature_valid(string);
}

// A null value or one of another type yields zero, which a caller cannot tell from a stored zero.
#define BASIC_GETTER(name, ctype, c)                   \
  ctype y_variant_get_##name(YVariant *value) {        \
    y_return_val_if_fail(has_type(value, c), ctype{}); \
    return from_bits<ctype>(value->bits);              \
  }
BASIC_GETTER(byte, yuint8, 'y')
BASIC_GETTER(int16, yint16, 'n')
BASIC_GETTER(uint16, yuint16, 'q')
BASIC_GETTER(int32, yint32, 'i')
BASIC_GETTER(uint32, yuint32, 'u')
BASIC_GETTER(int64, yint64, 'x')
BASIC_GETTER(uint64, yuint64, 't')
BASIC_GETTER(handle, yint32, 'h')
BASIC_GETTER(double, ydouble, 'd')
#undef BASIC_GETTER

yboolean y_variant_get_boolean(YVariant *value) {
  y_return_val_if_fail(has_type(value, 'b'), FALSE);
  return value->bits != 0;
}

// Serves strings, object paths and signatures alike. The text belongs to the value, and on failure
// `length` is left unwritten.
const ychar *y_variant_get_string(YVariant *value, ysize *length) {
  y_return_val_if_fail(value != nullptr && value->kind == Kind::String, nullptr);
  if (length) *length = value->text.size();
  return value->text.c_str();
}

ychar *y_variant_dup_string(YVariant *value, ysize *length) {
  const char *s = y_variant_get_string(value, length);
  // The copy comes from strdup, so the caller owns it and it outlives the value.
  return s ? strdup(s) : nullptr;
}
