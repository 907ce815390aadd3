// Variant types. A YVariantType is a type string: the D-Bus signature letters
// plus "m" (maybe), "r" (any tuple), "*" (any type) and "?" (any basic type).
// A `const YVariantType *` points at the first character of one complete type
// inside a longer string (so element types are pointers into their parent's
// string); only the length `y_variant_type_get_string_length` belongs to it.
// Types made by `y_variant_type_new*` and `_copy` own their text and are freed
// with `y_variant_type_free`.
#pragma once

#include <ylem/ytypes.h>

#include <string>
#include <string_view>

typedef struct _YVariantType YVariantType;

// Casts a type string known to be valid (not checked).
#define Y_VARIANT_TYPE(type_string) (reinterpret_cast<const YVariantType *>(type_string))

#define Y_VARIANT_TYPE_BOOLEAN Y_VARIANT_TYPE("b")
#define Y_VARIANT_TYPE_BYTE Y_VARIANT_TYPE("y")
#define Y_VARIANT_TYPE_INT16 Y_VARIANT_TYPE("n")
#define Y_VARIANT_TYPE_UINT16 Y_VARIANT_TYPE("q")
#define Y_VARIANT_TYPE_INT32 Y_VARIANT_TYPE("i")
#define Y_VARIANT_TYPE_UINT32 Y_VARIANT_TYPE("u")
#define Y_VARIANT_TYPE_INT64 Y_VARIANT_TYPE("x")
#define Y_VARIANT_TYPE_UINT64 Y_VARIANT_TYPE("t")
#define Y_VARIANT_TYPE_HANDLE Y_VARIANT_TYPE("h")
#define Y_VARIANT_TYPE_DOUBLE Y_VARIANT_TYPE("d")
#define Y_VARIANT_TYPE_STRING Y_VARIANT_TYPE("s")
#define Y_VARIANT_TYPE_OBJECT_PATH Y_VARIANT_TYPE("o")
#define Y_VARIANT_TYPE_SIGNATURE Y_VARIANT_TYPE("g")
#define Y_VARIANT_TYPE_VARIANT Y_VARIANT_TYPE("v")
#define Y_VARIANT_TYPE_ANY Y_VARIANT_TYPE("*")
#define Y_VARIANT_TYPE_BASIC Y_VARIANT_TYPE("?")
#define Y_VARIANT_TYPE_MAYBE Y_VARIANT_TYPE("m*")
#define Y_VARIANT_TYPE_ARRAY Y_VARIANT_TYPE("a*")
#define Y_VARIANT_TYPE_TUPLE Y_VARIANT_TYPE("r")
#define Y_VARIANT_TYPE_UNIT Y_VARIANT_TYPE("()")
#define Y_VARIANT_TYPE_DICT_ENTRY Y_VARIANT_TYPE("{?*}")
#define Y_VARIANT_TYPE_DICTIONARY Y_VARIANT_TYPE("a{?*}")
#define Y_VARIANT_TYPE_STRING_ARRAY Y_VARIANT_TYPE("as")
#define Y_VARIANT_TYPE_OBJECT_PATH_ARRAY Y_VARIANT_TYPE("ao")
#define Y_VARIANT_TYPE_BYTESTRING Y_VARIANT_TYPE("ay")
#define Y_VARIANT_TYPE_BYTESTRING_ARRAY Y_VARIANT_TYPE("aay")
#define Y_VARIANT_TYPE_VARDICT Y_VARIANT_TYPE("a{sv}")

// Deepest nesting of containers a type string may have; deeper ones are
// invalid, which bounds the recursion of every walker over types and data.
#define Y_VARIANT_MAX_RECURSION_DEPTH 128

// True when the whole of `type_string` is exactly one valid type.
yboolean y_variant_type_string_is_valid(const ychar *type_string);
// Scans one complete type at the start of `string` (not beyond `limit` when
// `limit` is non-null). On success returns TRUE and sets *endptr (if non-null)
// just after it; trailing text is allowed.
yboolean y_variant_type_string_scan(const ychar *string, const ychar *limit, const ychar **endptr);

// A new owned type from a valid type string (a precondition).
YVariantType *y_variant_type_new(const ychar *type_string);
YVariantType *y_variant_type_copy(const YVariantType *type);
void y_variant_type_free(YVariantType *type);
// Pointer to the type's text: NOT nul-terminated in general (element types
// point into their parent); use `_get_string_length` or `_dup_string`.
const ychar *y_variant_type_peek_string(const YVariantType *type);
ysize y_variant_type_get_string_length(const YVariantType *type);
ychar *y_variant_type_dup_string(const YVariantType *type);  // free() the result
yboolean y_variant_type_equal(const YVariantType *a, const YVariantType *b);
yuint y_variant_type_hash(const YVariantType *type);

yboolean y_variant_type_is_definite(const YVariantType *type);   // no "*", "?", "r"
yboolean y_variant_type_is_container(const YVariantType *type);  // v, a, m, (), {}, r, "*"
yboolean y_variant_type_is_basic(const YVariantType *type);      // b y n q i u x t h d s o g ?
yboolean y_variant_type_is_maybe(const YVariantType *type);
yboolean y_variant_type_is_array(const YVariantType *type);
yboolean y_variant_type_is_tuple(const YVariantType *type);      // "(...)" or "r"
yboolean y_variant_type_is_dict_entry(const YVariantType *type);
yboolean y_variant_type_is_variant(const YVariantType *type);
// "*" is a supertype of every type, "?" of every basic type, "r" of every
// tuple; containers are compared element-wise.
yboolean y_variant_type_is_subtype_of(const YVariantType *type, const YVariantType *supertype);

// Element type of an array or maybe type (points into `type`).
const YVariantType *y_variant_type_element(const YVariantType *type);
// Members of a definite tuple or dict entry: first member (null for "()"),
// next member (null after the last), their count; key and value of a dict entry.
const YVariantType *y_variant_type_first(const YVariantType *type);
const YVariantType *y_variant_type_next(const YVariantType *type);
ysize y_variant_type_n_items(const YVariantType *type);
const YVariantType *y_variant_type_key(const YVariantType *type);
const YVariantType *y_variant_type_value(const YVariantType *type);

// Owned composite types.
YVariantType *y_variant_type_new_array(const YVariantType *element);
YVariantType *y_variant_type_new_maybe(const YVariantType *element);
YVariantType *y_variant_type_new_tuple(const YVariantType *const *items, yint length);
YVariantType *y_variant_type_new_dict_entry(const YVariantType *key, const YVariantType *value);

// C++ conveniences.
std::string_view y_variant_type_view(const YVariantType *type);
inline std::string y_variant_type_string(const YVariantType *type) {
  return std::string(y_variant_type_view(type));
}
