// The inside of a YVariant, shared by the files of the variant facility.
#pragma once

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

namespace ylem_variant {

// Bytes handed to y_variant_new_from_data; the release runs when the last
// value that points into them is gone.
struct Backing {
  const uint8_t *data = nullptr;
  size_t size = 0;
  YDestroyNotify notify = nullptr;
  void *user_data = nullptr;
  ~Backing() {
    if (notify) notify(user_data);
  }
};

// The cached serialised form of a value.
struct Serialised {
  std::vector<uint8_t> own;         // when the bytes are ours
  std::shared_ptr<Backing> backing;  // when they are someone else's
  const uint8_t *data = nullptr;
  size_t size = 0;
};

enum class Kind : uint8_t {
  Number,    // b y n q i u x t h d: `bits` (d as its IEEE bits)
  String,    // s o g: `text`
  Fixed,     // array of fixed-size elements kept as their serialised bytes
  Children,  // v m a ( { : `children`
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

bool is_basic_char(char c);
bool is_fixed_basic_char(char c);
size_t basic_size(char c);  // for fixed basic types

bool utf8_valid(std::string_view s);

}  // namespace ylem_variant

struct _YVariant {
  std::atomic<int> ref_count{1};
  std::atomic<bool> floating{true};
  ylem_variant::Kind kind = ylem_variant::Kind::Number;
  bool normal = true;  // false when decoded from bytes that were not the normal form
  std::string type;
  uint64_t bits = 0;
  std::string text;
  std::vector<YVariant *> children;  // full references
  // Fixed arrays: `n_fixed` elements of `stride` bytes at `fixed_data`
  // (the last element may be shorter: its own size, not the stride).
  const uint8_t *fixed_data = nullptr;
  size_t fixed_bytes = 0;
  size_t n_fixed = 0;
  std::shared_ptr<ylem_variant::Backing> backing;  // keeps fixed_data or the root bytes alive
  std::atomic<ylem_variant::Serialised *> serialised{nullptr};

  _YVariant() = default;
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
// The element at `index` of a fixed array value.
YVariant *fixed_child(YVariant *array, size_t index);

bool object_path_valid(std::string_view s);
bool signature_valid(std::string_view s);

}  // namespace ylem_variant
