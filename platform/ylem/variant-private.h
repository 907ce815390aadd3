// The inside of a YVariant, shared by the files of the variant facility.
#pragma once

#include "ylem/refcount.h"
#include "ylem/variant.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "the serialised form is read and written in host order");

struct YVariantView;

namespace ylem_variant {

// The bytes that values read in place point into (one reference to their
// buffer); the last value or child over them releases it.
struct Backing {
  YBytes *bytes;
  explicit Backing(YBytes *b) : bytes(b) {}
  Backing(const Backing &) = delete;
  ~Backing() { y_bytes_unref(bytes); }
};

// The cached serialised form of a value.
struct Serialised {
  std::vector<uint8_t> own;          // when the bytes are ours
  std::shared_ptr<Backing> backing;  // when they are someone else's
  const uint8_t *data = nullptr;
  size_t size = 0;
};

enum class Kind : uint8_t {
  Number,    // b y n q i u x t h d: `bits` (d as its IEEE bits)
  String,    // s o g: `text`
  Fixed,     // array of fixed-size elements kept as their serialised bytes
  Children,  // v m a ( { : `children`
  Lazy,      // array of variable-size elements still in its serialised bytes
};

// Size and alignment of a type in the serialised form; `fixed` when every
// value of the type has the same size.
struct Layout {
  size_t alignment = 1;
  bool fixed = false;
  size_t size = 0;  // meaningful when fixed
};
Layout layout_of(std::string_view type);

// Length of the complete type at the start of `s`, or 0 when there is none.
size_t scan_type(std::string_view s, int depth = 0);
// Members of a tuple or dict entry type, in order.
std::vector<std::string_view> member_types(std::string_view type);
inline std::string_view element_type(std::string_view type) { return type.substr(1); }

inline size_t align_up(size_t n, size_t a) { return (n + a - 1) & ~(a - 1); }

inline bool is_fixed_basic_char(char c) { return y_variant_basic_size(c) != 0; }
inline bool is_basic_char(char c) {
  return is_fixed_basic_char(c) || c == 's' || c == 'o' || c == 'g' || c == '?';
}
inline size_t basic_size(char c) { return y_variant_basic_size(c); }  // fixed basic types

bool utf8_valid(std::string_view s);

}  // namespace ylem_variant

namespace ylem_variant {

// A type string kept inline when short (most are): 16 bytes instead of a
// std::string's 32, as values are many.
class TypeStr {
 public:
  TypeStr() { inline_[0] = 0; }
  TypeStr(const TypeStr &) = delete;
  TypeStr &operator=(const TypeStr &) = delete;
  ~TypeStr() { release(); }

  void assign(std::string_view s) {
    release();
    len_ = static_cast<uint32_t>(s.size());
    char *d = len_ < kInline ? inline_ : (heap_ = new char[len_ + 1]);
    std::memcpy(d, s.data(), len_);
    d[len_] = 0;
  }
  const char *c_str() const { return len_ < kInline ? inline_ : heap_; }
  const char *data() const { return c_str(); }
  size_t size() const { return len_; }
  char operator[](size_t i) const { return c_str()[i]; }
  std::string_view view() const { return std::string_view(c_str(), len_); }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const TypeStr &a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const TypeStr &a, const TypeStr &b) { return a.view() == b.view(); }
  friend std::string operator+(std::string a, const TypeStr &b) { return a.append(b.view()); }
  friend std::string operator+(const char *a, const TypeStr &b) {
    return std::string(a).append(b.view());
  }
  friend std::string operator+(const TypeStr &a, const char *b) { return a.str().append(b); }

 private:
  void release() {
    if (len_ >= kInline) delete[] heap_;
    len_ = 0;
    inline_[0] = 0;
  }
  static constexpr uint32_t kInline = 12;
  union {
    char inline_[kInline];
    char *heap_;
  };
  uint32_t len_ = 0;
};

}  // namespace ylem_variant

// Born floating (see YFloatingRefCounted); the count is shared across threads.
struct _YVariant : YFloatingRefCounted<_YVariant> {
  const ylem_variant::Kind kind;
  bool normal = true;  // false when decoded from bytes that were not the normal form
  ylem_variant::TypeStr type;
  uint64_t bits = 0;  // Number
  union {
    std::string text;                  // String
    std::vector<YVariant *> children;  // Children: full references
    // Fixed: `n_fixed` elements laid out as in the serialised form over
    // `fixed_bytes` bytes at `fixed_data`.
    struct {
      const uint8_t *fixed_data;
      size_t fixed_bytes;
      size_t n_fixed;
    };
    // Lazy: element i starts at lazy_base + (*lazy_offsets)[i] (offsets from
    // the alignment origin); the elements end at lazy_end. Each was checked
    // to decode when the array was read.
    struct {
      const uint8_t *lazy_base;
      std::vector<size_t> *lazy_offsets;
      size_t lazy_end;
      std::vector<std::string_view> *lazy_members;  // of a tuple element type
    };
  };
  std::shared_ptr<ylem_variant::Backing> backing;  // keeps fixed_data or the root bytes alive
  std::atomic<ylem_variant::Serialised *> serialised{nullptr};

  explicit _YVariant(ylem_variant::Kind k);
  _YVariant(const _YVariant &) = delete;
  ~_YVariant();

  // Values are many and small: they come from a per-thread free list.
  static void *operator new(size_t size);
  static void operator delete(void *p);
};

namespace ylem_variant {

YVariant *make_value(std::string_view type, Kind kind);
YVariant *make_number(char type, uint64_t bits);
YVariant *make_string(char type, std::string text);
// Sinks every child.
YVariant *make_container(std::string_view type, std::vector<YVariant *> children);
// A fixed array whose serialised form (length word included) is `serial`.
YVariant *make_fixed_array_owned(std::string_view type, std::vector<uint8_t> serial);
// The default value of a definite type (false, 0, "", "/", empty, nothing, ...).
YVariant *make_default(std::string_view type);

const Serialised &serialised_of(YVariant *value);
// Appends the serialised form of `value` at the end of `out`, whose start is
// the alignment origin.
void serialise_into(YVariant *value, std::vector<uint8_t> &out);
// Decodes one value of `type` from base[pos..end) (pos relative to the
// alignment origin `base`). Never reads outside; null when it does not fit.
YVariant *decode(std::string_view type, const uint8_t *base, size_t &pos, size_t end,
                 const std::shared_ptr<Backing> &backing, bool &normal, int depth);
// The element at `index` of a fixed or lazy array value (a full reference).
YVariant *fixed_child(YVariant *array, size_t index);
YVariant *lazy_child(YVariant *array, size_t index);

bool object_path_valid(std::string_view s);
bool signature_valid(std::string_view s);

// For the printer of views (variant-view.h): the bits or text of a basic
// view; an array of basic values opened so that its elements lie in
// [pos, limit); the bits or text of the element at pos, with pos moved past
// it. Each is false where the bytes are not in the normal form.
bool view_basic(const YVariantView &view, uint64_t &bits, std::string_view &text);
bool view_open_basic_array(const YVariantView &view, size_t &pos, size_t &limit);
bool view_next_basic(const YVariantView &array, size_t &pos, size_t limit, uint64_t &bits,
                     std::string_view &text);

}  // namespace ylem_variant
