// Container values, child access and comparison.
#include "ylem/log.h"
#include "ylem/variant.h"
#include "ylem/variant-private.h"

#include <cstdlib>

using namespace ylem_variant;

namespace {

// These three letters stand for many types, so "a*" or "(ir)" is not definite. A built value
// carries its type as text and needs an exact one.
bool definite(std::string_view t) { return t.find_first_of("*?r") == std::string_view::npos; }

}  // namespace

YVariant *y_variant_new_variant(YVariant *value) {
  y_return_val_if_fail(value != nullptr, nullptr);
  return make_container("v", {value});
}

YVariant *y_variant_get_variant(YVariant *value) {
  y_return_val_if_fail(value != nullptr && value->type == "v", nullptr);
  return y_variant_get_child_value(value, 0);
}

// At least one argument must be given: a filled maybe can take its type from the child, but
// "nothing" has no child to ask. With both, the types must match exactly. A child of type "i"
// gives "mi"; child_type "s" without a child gives an empty "ms".
YVariant *y_variant_new_maybe(const YVariantType *child_type, YVariant *child) {
  y_return_val_if_fail(child_type != nullptr || child != nullptr, nullptr);
  std::string type = "m";
  if (child_type) {
    std::string_view ct = y_variant_type_view(child_type);
    y_return_val_if_fail(definite(ct), nullptr);
    y_return_val_if_fail(!child || child->type == ct, nullptr);
    type += ct;
  } else {
    type += child->type;
  }
  std::vector<YVariant *> children;
  if (child) children.push_back(child);
  return make_container(type, std::move(children));
}

// Null is the answer both for "nothing" and for misuse, and only misuse is reported. A non-null
// result is a reference the caller must release.
YVariant *y_variant_get_maybe(YVariant *value) {
  y_return_val_if_fail(value != nullptr && value->type[0] == 'm', nullptr);
  return y_variant_n_children(value) ? y_variant_get_child_value(value, 0) : nullptr;
}

// An empty array needs child_type, because there is no first child to supply it. The checks come
// before make_container, so a refused call has not taken the children.
YVariant *y_variant_new_array(const YVariantType *child_type, YVariant *const *children,
                              ysize n_children) {
  y_return_val_if_fail(child_type != nullptr || n_children > 0, nullptr);
  y_return_val_if_fail(n_children == 0 || children != nullptr, nullptr);
  for (ysize i = 0; i < n_children; i++) y_return_val_if_fail(children[i] != nullptr, nullptr);
  std::string element =
      child_type ? std::string(y_variant_type_view(child_type)) : children[0]->type.str();
  y_return_val_if_fail(definite(element), nullptr);
  for (ysize i = 0; i < n_children; i++)
    y_return_val_if_fail(children[i]->type == element, nullptr);
  return make_container("a" + element, std::vector<YVariant *>(children, children + n_children));
}

YVariant *y_variant_new_tuple(YVariant *const *children, ysize n_children) {
  y_return_val_if_fail(n_children == 0 || children != nullptr, nullptr);
  std::string type = "(";
  for (ysize i = 0; i < n_children; i++) {
    y_return_val_if_fail(children[i] != nullptr, nullptr);
    type += children[i]->type;
  }
  type += ")";
  // Each member may be valid while the joined type is not, for instance when nesting goes too
  // deep, so the whole text is scanned. A refusal leaves the members with the caller; new_members
  // relies on that to drop them.
  y_return_val_if_fail(scan_type(type) == type.size(), nullptr);
  return make_container(type, std::vector<YVariant *>(children, children + n_children));
}

YVariant *y_variant_new_dict_entry(YVariant *key, YVariant *value) {
  y_return_val_if_fail(key != nullptr && value != nullptr, nullptr);
  y_return_val_if_fail(key->kind == Kind::Number || key->kind == Kind::String, nullptr);
  std::string type = "{" + key->type + value->type + "}";
  y_return_val_if_fail(scan_type(type) == type.size(), nullptr);
  return make_container(type, {key, value});
}

namespace {

// c is the element letter, 's' or 'o'. A negative length means that a null pointer ends the list;
// otherwise exactly length entries are read.
YVariant *new_string_array(char c, const ychar *const *strv, yssize length) {
  y_return_val_if_fail(strv != nullptr || length == 0, nullptr);
  std::vector<YVariant *> children;
  for (yssize i = 0; length < 0 ? strv[i] != nullptr : i < length; i++) {
    YVariant *s = c == 'o' ? y_variant_new_object_path(strv[i]) : y_variant_new_string(strv[i]);
    if (!s) {
      // No container has taken the earlier strings yet; ref_sink claims each one so that the unref
      // can free it.
      for (YVariant *x : children) y_variant_unref(y_variant_ref_sink(x));
      return nullptr;
    }
    children.push_back(s);
  }
  return make_container(std::string("a") + c, std::move(children));
}

}  // namespace

YVariant *y_variant_new_strv(const ychar *const *strv, yssize length) {
  return new_string_array('s', strv, length);
}

YVariant *y_variant_new_objv(const ychar *const *strv, yssize length) {
  return new_string_array('o', strv, length);
}

// Only the pointer array is allocated; the strings are the children's own text. The caller
// releases the array with free, leaves its entries alone and keeps the value alive while reading
// them.
const ychar **y_variant_get_strv(YVariant *value, ysize *length) {
  y_return_val_if_fail(
      value != nullptr && value->type.size() == 2 && value->type[0] == 'a' &&
          (value->type[1] == 's' || value->type[1] == 'o' || value->type[1] == 'g'),
      nullptr);
  size_t n = value->children.size();
  auto **out = static_cast<const char **>(std::malloc((n + 1) * sizeof(char *)));
  for (size_t i = 0; i < n; i++) out[i] = value->children[i]->text.c_str();
  out[n] = nullptr;
  if (length) *length = n;
  return out;
}

ychar **y_variant_dup_strv(YVariant *value, ysize *length) {
  ysize n = 0;
  const ychar **borrowed = y_variant_get_strv(value, &n);
  if (!borrowed) return nullptr;
  auto **out = static_cast<char **>(std::malloc((n + 1) * sizeof(char *)));
  for (ysize i = 0; i < n; i++) out[i] = strdup(borrowed[i]);
  out[n] = nullptr;
  std::free(borrowed);
  if (length) *length = n;
  return out;
}

// Copies the elements straight into serialised form: a 32-bit byte length, padding, then the raw
// elements. y_variant_get_fixed_array relies on this layout. element_size must equal the type's
// own fixed size.
YVariant *y_variant_new_fixed_array(const YVariantType *element_type, yconstpointer elements,
                                    ysize n_elements, ysize element_size) {
  y_return_val_if_fail(element_type != nullptr, nullptr);
  std::string_view et = y_variant_type_view(element_type);
  Layout l = layout_of(et);
  y_return_val_if_fail(definite(et) && l.fixed && l.size == element_size && element_size > 0 &&
                           element_size % l.alignment == 0,
                       nullptr);
  y_return_val_if_fail(n_elements == 0 || elements != nullptr, nullptr);
  size_t bytes = n_elements * element_size;
  y_return_val_if_fail(bytes <= UINT32_MAX, nullptr);
  // With 8-byte alignment the data starts at 8, after four length bytes and four of padding. With
  // alignment 4 or less it starts right at 4.
  size_t start = align_up(4, l.alignment);
  std::vector<uint8_t> serial;
  serial.reserve(start + bytes);
  serial.resize(start, 0);
  uint32_t length = static_cast<uint32_t>(bytes);
  std::memcpy(serial.data(), &length, 4);
  if (bytes)
    serial.insert(serial.end(), static_cast<const uint8_t *>(elements),
                  static_cast<const uint8_t *>(elements) + bytes);
  return make_fixed_array_owned("a" + std::string(et), std::move(serial));
}

// The returned pointer is borrowed from the value. An empty array gives null and a count of 0, so
// null alone does not mean failure. A refused call leaves the count untouched, which is why
// y_variant_get_bytestring sets it to 0 first.
yconstpointer y_variant_get_fixed_array(YVariant *value, ysize *n_elements, ysize element_size) {
  y_return_val_if_fail(value != nullptr && value->type[0] == 'a' && n_elements != nullptr, nullptr);
  Layout l = layout_of(element_type(value->type));
  y_return_val_if_fail(l.fixed && l.size == element_size && element_size % l.alignment == 0,
                       nullptr);
  if (value->kind == Kind::Fixed) {
    *n_elements = value->n_fixed;
    return value->n_fixed ? value->fixed_data : nullptr;
  }
  *n_elements = value->children.size();
  if (value->children.empty()) return nullptr;
  const Serialised &s = serialised_of(value);
  return s.data + align_up(4, l.alignment);
}

YVariant *y_variant_new_bytestring(const ychar *string) {
  y_return_val_if_fail(string != nullptr, nullptr);
  return y_variant_new_fixed_array(Y_VARIANT_TYPE_BYTE, string, std::strlen(string) + 1, 1);
}

const ychar *y_variant_get_bytestring(YVariant *value) {
  y_return_val_if_fail(value != nullptr && value->type == "ay", nullptr);
  ysize n = 0;
  const char *data = static_cast<const char *>(y_variant_get_fixed_array(value, &n, 1));
  // Exactly one zero is allowed, at the very end. Empty, unterminated or internally split data
  // gives "", which the caller cannot tell from a stored empty string.
  if (n == 0 || data[n - 1] != 0 || std::memchr(data, 0, n - 1) != nullptr) return "";
  return data;
}

ysize y_variant_n_children(YVariant *value) {
  y_return_val_if_fail(value != nullptr, 0);
  if (value->kind == Kind::Fixed) return value->n_fixed;
  if (value->kind == Kind::Lazy) return value->lazy_offsets->size();
  return value->kind == Kind::Children ? value->children.size() : 0;
}

// Fixed and lazy containers get the child from a helper, while others already hold it; either way
// the caller receives a reference to release.
YVariant *y_variant_get_child_value(YVariant *value, ysize index) {
  y_return_val_if_fail(value != nullptr && index < y_variant_n_children(value), nullptr);
  if (value->kind == Kind::Fixed) return y_variant_take_ref(fixed_child(value, index));
  if (value->kind == Kind::Lazy) return y_variant_take_ref(lazy_child(value, index));
  return y_variant_ref(value->children[index]);
}

// A linear search in which the first matching key decides: a value of an unexpected type ends it
// with null, even if a later duplicate key would fit. For "a{sv}" the box is opened first, so
// expected_type describes the content, "i" rather than "v".
YVariant *y_variant_lookup_value(YVariant *dictionary, const ychar *key,
                                 const YVariantType *expected_type) {
  y_return_val_if_fail(dictionary != nullptr && key != nullptr, nullptr);
  std::string_view t = dictionary->type;
  y_return_val_if_fail(t.size() >= 4 && t[0] == 'a' && t[1] == '{' && (t[2] == 's' || t[2] == 'o'),
                       nullptr);
  size_t n = y_variant_n_children(dictionary);
  for (size_t i = 0; i < n; i++) {
    YVariantPtr entry = YVariantPtr::adopt(y_variant_get_child_value(dictionary, i));
    if (entry.get()->children[0]->text != key) continue;
    YVariant *v = entry.get()->children[1];
    if (v->type == "v") v = v->children[0];
    if (expected_type && !y_variant_is_of_type(v, expected_type)) return nullptr;
    // The new reference is taken before entry goes out of scope and drops its own.
    return y_variant_ref(v);
  }
  return nullptr;
}

yboolean y_variant_equal(YVariant *a, YVariant *b) {
  y_return_val_if_fail(a != nullptr && b != nullptr, FALSE);
  if (a == b) return TRUE;
  if (a->type != b->type) return FALSE;
  if (a->kind == Kind::Number && b->kind == Kind::Number) return a->bits == b->bits;
  if (a->kind == Kind::String && b->kind == Kind::String) return a->text == b->text;
  const Serialised &sa = serialised_of(a), &sb = serialised_of(b);
  return sa.size == sb.size && (sa.size == 0 || std::memcmp(sa.data, sb.data, sa.size) == 0);
}

// Must agree with y_variant_equal, so it reads the same data for each kind: the bits, the text or
// the serialised form. The type is mixed in first, which sets 1 as "i" apart from 1 as "u".
yuint y_variant_hash(YVariant *value) {
  y_return_val_if_fail(value != nullptr, 0);
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void *p, size_t n) {
    for (size_t i = 0; i < n; i++) h = (h ^ static_cast<const uint8_t *>(p)[i]) * 1099511628211ull;
  };
  mix(value->type.data(), value->type.size());
  if (value->kind == Kind::Number) {
    mix(&value->bits, sizeof value->bits);
  } else if (value->kind == Kind::String) {
    mix(value->text.data(), value->text.size());
  } else {
    const Serialised &s = serialised_of(value);
    mix(s.data, s.size);
  }
  return static_cast<yuint>(h ^ (h >> 32));
}

yint y_variant_compare(YVariant *a, YVariant *b) {
  y_return_val_if_fail(a != nullptr && b != nullptr, 0);
  y_return_val_if_fail(a->type == b->type && is_basic_char(a->type[0]) && a->type.size() == 1, 0);
  // Comparing instead of subtracting avoids overflow at the ends of the 64-bit ranges. A NaN gives
  // 0 against any number.
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  switch (a->type[0]) {
    case 'b': return cmp(a->bits != 0, b->bits != 0);
    case 'y': return cmp(y_variant_get_byte(a), y_variant_get_byte(b));
    case 'n': return cmp(y_variant_get_int16(a), y_variant_get_int16(b));
    case 'q': return cmp(y_variant_get_uint16(a), y_variant_get_uint16(b));
    case 'i': return cmp(y_variant_get_int32(a), y_variant_get_int32(b));
    case 'u': return cmp(y_variant_get_uint32(a), y_variant_get_uint32(b));
    case 'x': return cmp(y_variant_get_int64(a), y_variant_get_int64(b));
    case 't': return cmp(y_variant_get_uint64(a), y_variant_get_uint64(b));
    case 'h': return cmp(y_variant_get_handle(a), y_variant_get_handle(b));
    case 'd': return cmp(y_variant_get_double(a), y_variant_get_double(b));
    default: {
      // Strings, object paths and signatures are ordered by byte value, so 'Z' comes before 'a'.
      int r = std::strcmp(a->text.c_str(), b->text.c_str());
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
  }
}
