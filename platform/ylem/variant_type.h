// Variant types. A YVariantType is a type string: the D-Bus signature letters
// plus "m" (maybe), "r" (any tuple), "*" (any type) and "?" (any basic type).
// A `const YVariantType *` points at the first character of one complete type
// inside a longer string (so element types are pointers into their parent's
// string); only the length `y_variant_type_get_string_length` belongs to it.
// Types made by `y_variant_type_new*` and `_copy` own their text and are freed
// with `y_variant_type_free`.
#pragma once

#include <ylem/ytypes.h>
#include <ylem/yvariant.h>

#include <cstddef>
#include <string>
#include <string_view>

// Deepest nesting of containers a type string may have; deeper ones are
// invalid, which bounds the recursion of every walker over types and data.
#define Y_VARIANT_MAX_RECURSION_DEPTH 128

// Bytes of a fixed-size basic type's value in the serialised form, which is
// also its alignment (b y n q i u x t h d); 0 for every other type code.
// Inline: the layers above use it too, and it is no part of the ABI.
inline std::size_t y_variant_basic_size(char code) {
  switch (code) {
    case 'y': return 1;
    case 'n':
    case 'q': return 2;
    case 'b':
    case 'i':
    case 'u':
    case 'h': return 4;
    case 'x':
    case 't':
    case 'd': return 8;
    default: return 0;
  }
}

// Scans one complete type at the start of `string` (not beyond `limit` when
// `limit` is non-null). On success returns TRUE and sets *endptr (if non-null)
// just after it; trailing text is allowed.
yboolean y_variant_type_string_scan(const ychar *string, const ychar *limit, const ychar **endptr);

yboolean y_variant_type_is_basic(const YVariantType *type);  // b y n q i u x t h d s o g ?
yboolean y_variant_type_is_maybe(const YVariantType *type);
yboolean y_variant_type_is_array(const YVariantType *type);
yboolean y_variant_type_is_dict_entry(const YVariantType *type);

// Element type of an array or maybe type (points into `type`).
const YVariantType *y_variant_type_element(const YVariantType *type);
// Members of a definite tuple or dict entry: first member (null for "()"),
// next member (null after the last), their count; key and value of a dict entry.
const YVariantType *y_variant_type_first(const YVariantType *type);
const YVariantType *y_variant_type_next(const YVariantType *type);
ysize y_variant_type_n_items(const YVariantType *type);
const YVariantType *y_variant_type_key(const YVariantType *type);
const YVariantType *y_variant_type_value(const YVariantType *type);

// C++ conveniences.
std::string_view y_variant_type_view(const YVariantType *type);
inline std::string y_variant_type_string(const YVariantType *type) {
  return std::string(y_variant_type_view(type));
}
