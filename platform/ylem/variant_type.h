// Variant types inside the platform: the C interface (type strings, their
// members and predicates) is <ylem/yvariant.h>; this header adds the nesting
// limit and C++ views of a type's text.
#pragma once

#include <ylem/ytypes.h>
#include <ylem/yvariant.h>

#include <string>
#include <string_view>

// Deepest nesting of containers a type string may have; deeper ones are
// invalid, which bounds the recursion of every walker over types and data.
#define Y_VARIANT_MAX_RECURSION_DEPTH 128

// C++ conveniences.
std::string_view y_variant_type_view(const YVariantType *type);
inline std::string y_variant_type_string(const YVariantType *type) {
  return std::string(y_variant_type_view(type));
}
